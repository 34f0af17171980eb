/*
 * Passes construction to the general-purpose cropper, which copies the text. Destruction is the
 * default.
 */
#include "support/uia/StringCropper.h"

namespace QX::UIA {

StringCropper::StringCropper(QX::GP::StringCropper::eCropMode mode, const QX::GP::CharSequence<char>& text)
    : QX::GP::StringCropper(mode, text)
{
}

StringCropper::~StringCropper() = default;

} // namespace QX::UIA
