#pragma once
// The user-interface layer's cropper: the general-purpose one under the name
// that the interface code uses. It adds neither data nor behaviour.
#include "support/gp/StringCropper.h"

namespace QX::UIA {

class StringCropper : public QX::GP::StringCropper {
public:
    StringCropper(QX::GP::StringCropper::eCropMode mode, const QX::GP::CharSequence<char>& text);
    ~StringCropper();
};

} // namespace QX::UIA
