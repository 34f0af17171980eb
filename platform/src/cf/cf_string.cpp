// Strings: UTF-16 storage, with a per-string choice of which direct storage
// they hand out, so that callers' fallback routes get exercised.
#include "cf_internal.h"

#include <cstring>
#include <map>
#include <mutex>

namespace qxplatform::detail {

// Converts UTF-16 to UTF-8 and fails on any unpaired surrogate. Example: D83D DE00 gives cp
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
std::optional<std::string> strictUtf8(std::u16string_view units)
{
    std::string out;
    // One byte per unit is only a lower bound; non-ASCII text grows past it.
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return std::nullopt;
            cp = 0x10000 + ((cp & 0x3FF) << 10) + (units[i + 1] & 0x3FF);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::nullopt;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Decodes UTF-8 and rejects bad lead bytes, truncated sequences, bad continuation bytes, overlong
// forms, values above 0x10FFFF and encoded surrogates. For example, C0 80 decodes to 0, below the
// minimum 0x80, and ED A0 80 decodes to 0xD800; both fail.
std::optional<std::u16string> strictUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        char32_t cp;
        std::size_t extra;
        char32_t minimum;
        if (lead < 0x80) {
            cp = lead; extra = 0; minimum = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F; extra = 1; minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F; extra = 2; minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07; extra = 3; minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // The lead at i and its extra bytes must all lie inside the input, so i + extra must be
        // below the size.
        if (i + extra >= bytes.size())
            return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        // Example: 0x1F600 - 0x10000 = 0xF600 gives the high unit 0xD800 + 0x3D = 0xD83D and the
        // low unit 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += extra + 1;
    }
    return out;
}

namespace {

bool allAscii(const std::u16string& units)
{
    for (char16_t u : units)
        if (u >= 0x80)
            return false;
    return true;
}

qx_CFString* liveString(CFStringRef ref, const char* caller)
{
    return static_cast<qx_CFString*>(liveObject(ref, kTypeIDString, caller));
}

} // namespace

CFStringRef makeString(std::u16string units)
{
    // Like the platform's own storage choice: 8-bit storage for ASCII text,
    // which has a C-string form, and UTF-16 storage for anything else.
    const bool ascii = allAscii(units);
    return enter(new qx_CFString(std::move(units), ascii, !ascii));
}

} // namespace qxplatform::detail

using namespace qxplatform::detail;

// utf8 is computed here, once, only when a C string is offered. The pointer CFStringGetCStringPtr
// hands out therefore lives as long as the string. Text with no UTF-8 form leaves utf8 empty, so
// no pointer is offered.
qx_CFString::qx_CFString(std::u16string units_, bool offerCString, bool offerCharacters, bool constant)
    : CFObject(constant ? ObjectKind::ConstantString : ObjectKind::CFString, kTypeIDString),
      units(std::move(units_)),
      offersCharacters(offerCharacters),
      ascii(allAscii(units))
{
    // Marks strings made by qx_CFStringMakeConstant, whose kind is ConstantString.
    interned = constant;
    if (offerCString)
        utf8 = strictUtf8(units);
}

bool qx_CFString::equals(const CFObject& other) const
{
    // Compares the unit sequences only; which direct storage each string offers plays no part.
    return static_cast<const qx_CFString&>(other).units == units;
}

namespace qxplatform::testing {

CFStringRef createString(std::u16string_view units, Storage cStringPtr, Storage charactersPtr)
{
    // Lets a test choose each direct storage on its own. Offering neither forces callers onto
    // CFStringGetCString and CFStringGetCharacters.
    return detail::enter(new qx_CFString(std::u16string(units), cStringPtr == Storage::Offer,
                                         charactersPtr == Storage::Offer));
}

} // namespace qxplatform::testing

extern "C" {

CFTypeID CFStringGetTypeID(void)
{
    return kTypeIDString;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding)
{
    // Any injected fault, even one whose result is 0, makes this return null, because only the
    // optional's presence is tested.
    if (injectedFault("CFStringCreateWithCString") || cStr == nullptr)
        return nullptr;
    const std::string_view bytes(cStr);
    // ASCII input must have every byte below 0x80. UTF-8 goes through strictUtf16, and any other
    // encoding gives null.
    if (encoding == kCFStringEncodingASCII) {
        std::u16string units;
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return nullptr;
            units += static_cast<char16_t>(c);
        }
        return makeString(std::move(units));
    }
    if (encoding != kCFStringEncodingUTF8)
        return nullptr;
    auto units = strictUtf16(bytes);
    return units ? makeString(std::move(*units)) : nullptr;
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars)
{
    // A negative count fails, and so does a null buffer with a positive count. A count of zero
    // gives an empty string even when chars is null.
    if (injectedFault("CFStringCreateWithCharacters") || numChars < 0 || (chars == nullptr && numChars > 0))
        return nullptr;
    std::u16string units(static_cast<std::size_t>(numChars), u'\0');
    if (numChars > 0)
        std::memcpy(units.data(), chars, static_cast<std::size_t>(numChars) * sizeof(UniChar));
    return makeString(std::move(units));
}

CFIndex CFStringGetLength(CFStringRef string)
{
    return static_cast<CFIndex>(liveString(string, "CFStringGetLength")->units.size());
}

const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding)
{
    qx_CFString* s = liveString(string, "CFStringGetCStringPtr");
    if (injectedFault("CFStringGetCStringPtr") || !s->utf8)
        return nullptr;
    // UTF-8 requests get the cached bytes of any string that offers them. ASCII requests get the
    // same bytes only when every unit is below 0x80.
    if (encoding == kCFStringEncodingUTF8 || (encoding == kCFStringEncodingASCII && s->ascii))
        return s->utf8->c_str();
    return nullptr;
}

const UniChar* CFStringGetCharactersPtr(CFStringRef string)
{
    qx_CFString* s = liveString(string, "CFStringGetCharactersPtr");
    if (injectedFault("CFStringGetCharactersPtr") || !s->offersCharacters)
        return nullptr;
    // Points straight into units, so it stays valid only while the string lives.
    return reinterpret_cast<const UniChar*>(s->units.data());
}

void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer)
{
    qx_CFString* s = liveString(string, "CFStringGetCharacters");
    const auto size = static_cast<CFIndex>(s->units.size());
    // Written as length > size - location so the check cannot overflow. With 5 units, {3, 2}
    // passes and {3, 3} aborts.
    if (range.location < 0 || range.length < 0 || range.location > size || range.length > size - range.location)
        fatal("CFStringGetCharacters: range {%ld, %ld} outside a string of %ld units", range.location,
              range.length, size);
    if (range.length > 0)
        std::memcpy(buffer, s->units.data() + range.location, static_cast<std::size_t>(range.length) * sizeof(UniChar));
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    qx_CFString* s = liveString(string, "CFStringGetCString");
    if (injectedFault("CFStringGetCString") || buffer == nullptr || bufferSize <= 0)
        return false;
    std::optional<std::string> converted;
    if (encoding == kCFStringEncodingUTF8)
        converted = strictUtf8(s->units);
    else if (encoding == kCFStringEncodingASCII && s->ascii)
        converted = strictUtf8(s->units);
    // An ASCII request on text holding a unit at or above 0x80 leaves converted empty and fails,
    // as does text with an unpaired surrogate.
    if (!converted)
        return false;
    const auto room = static_cast<std::size_t>(bufferSize);
    // The terminator needs one more byte. "héllo" is 6 UTF-8 bytes and needs a bufferSize of 7;
    // with 6, five bytes and a terminator are written and false is returned.
    if (converted->size() + 1 > room) {
        // What fits is left in the buffer, as a careless caller would find it.
        std::memcpy(buffer, converted->data(), room - 1);
        buffer[room - 1] = '\0';
        return false;
    }
    std::memcpy(buffer, converted->data(), converted->size());
    buffer[converted->size()] = '\0';
    return true;
}

// Interns by UTF-8 text, so the same text always yields the same object. Entries are never removed
// from the map, and input that is not UTF-8 aborts.
CFStringRef qx_CFStringMakeConstant(const char* utf8)
{
    static auto* mutex = new std::mutex;
    static auto* interned = new std::map<std::string, CFStringRef, std::less<>>;
    std::lock_guard lock(*mutex);
    auto it = interned->find(utf8);
    if (it != interned->end())
        return it->second;
    auto units = strictUtf16(utf8);
    if (!units)
        fatal("CFSTR(\"%s\"): not UTF-8", utf8);
    // The same test as allAscii: ASCII text offers the C string and anything else offers UTF-16
    // storage, as makeString chooses.
    const bool ascii = [&] {
        for (char16_t u : *units)
            if (u >= 0x80)
                return false;
        return true;
    }();
    // constant=true gives the ConstantString kind, which sameLeakableAs skips.
    CFStringRef s = enter(new qx_CFString(std::move(*units), ascii, !ascii, true));
    interned->emplace(utf8, s);
    return s;
}

} // extern "C"
