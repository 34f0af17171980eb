#pragma once
// Messages to the user, shown by whatever the application installs.
#include "support/gp/CharSequence.h"

#include <functional>

namespace QX::GP {

class Message {
public:
    enum eType { eInformation = 0, eWarning = 1, eError = 2, eQuestion = 3 };
    enum eButton { eNone = 0, eOK = 1, eCancel = 2, eYes = 4, eNo = 8 };
    enum eIcon { eNoIcon = 0, eInfoIcon = 1, eWarningIcon = 2, eErrorIcon = 3 };

    // Shows text with the given type, buttons and icon, and an optional
    // context text; returns the button chosen. Unset until someone installs it.
    using ShowMessageFunctor =
        std::function<eButton(const CharSequence<char>&, eType, eButton, eIcon, const char*)>;
    static ShowMessageFunctor s_showMessageFunctor;
};

} // namespace QX::GP
