// The Foundation and AppKit classes of the stand-in: strings, a dictionary,
// notifications, a notification centre and the shared workspace.
#include "runtime_internal.h"

#include <AppKit/AppKit.h>
#include <qxplatform/objc_testing.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace qxobjc;

namespace {

// ---- Payloads -----------------------------------------------------------------

struct StringPayload : Payload {
    // Filled by newString, initWithCString and setString; textOf finds this payload to tell a
    // string from any other object.
    std::string text;   // valid UTF-8
};

struct DictionaryPayload : Payload {
    // Kept in insertion order and searched linearly by objectForKey; each pair holds one reference
    // to its key and one to its value, which the destructor gives back.
    std::vector<std::pair<id, id>> entries;   // both retained
    ~DictionaryPayload() override
    {
        for (auto& [key, value] : entries) {
            release(key);
            release(value);
        }
    }
};

struct NotificationPayload : Payload {
    // newNotification takes one reference to each of these three, any of which may be nil; release
    // ignores nil, so the destructor needs no checks.
    id name = nullptr;       // retained
    id object = nullptr;     // retained
    id userInfo = nullptr;   // retained
    ~NotificationPayload() override
    {
        release(name);
        release(object);
        release(userInfo);
    }
};

// One registration made by addObserver; registering the same observer twice gives two entries and
// two deliveries per matching post.
struct Observation {
    id observer;   // not retained: an observer removes itself before it goes
    SEL selector;
    id name;       // retained, or nil for every name
    // Compared by pointer identity with the posted notification's object, never by content.
    id object;     // not retained, or nil for every sender
};

// The mutex guards the observations vector only; it is a plain mutex, so nothing may take it twice
// on one thread.
struct CenterPayload : Payload {
    std::mutex mutex;
    std::vector<Observation> observations;
    // Only the names were retained by addObserver, so only they are released here.
    ~CenterPayload() override
    {
        for (auto& o : observations)
            release(o.name);
    }
};

// Used as a class's PayloadFactory: allocate calls it once for each new instance.
template <typename T>
std::unique_ptr<Payload> make()
{
    return std::make_unique<T>();
}

// Observers are the system's code and may throw; what a post made for itself
// must go however the post is left.
class ReleaseOnExit {
public:
    // Takes over one reference the caller already holds; it does not retain.
    explicit ReleaseOnExit(id object) : m_object(object) {}
    ~ReleaseOnExit() { release(m_object); }
    ReleaseOnExit(const ReleaseOnExit&) = delete;
    ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

private:
    id m_object;
};

class AutoreleasePoolScope {
public:
    // Pushes a pool on construction and pops it on destruction, so anything autoreleased in the
    // scope is released when the scope ends, exceptions included.
    AutoreleasePoolScope() : m_pool(objc_autoreleasePoolPush()) {}
    ~AutoreleasePoolScope() { objc_autoreleasePoolPop(m_pool); }
    AutoreleasePoolScope(const AutoreleasePoolScope&) = delete;
    AutoreleasePoolScope& operator=(const AutoreleasePoolScope&) = delete;

private:
    void* m_pool;
};

// Set by registerFoundationClasses and null until runtime() has run it, which is why
// constantString looks NSString up by name.
Class g_NSString;
Class g_NSMutableString;
Class g_NSDictionary;
Class g_NSNotification;
Class g_NSNotificationCenter;
Class g_NSWorkspace;

// ---- Text ---------------------------------------------------------------------

bool validUTF8(const char* s)
{
    // Decodes each multi-byte sequence and rejects a bad lead byte, a missing continuation byte,
    // an overlong form, a value past U+10FFFF or a surrogate. For example C3 A9 gives (0x03 << 6)
    // | 0x29 = 0xE9, at least 0x80, so it passes; C0 80 decodes to 0, below 0x80, so it fails.
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p;
        int follow;
        unsigned min;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1;
            min = 0x80;
            c &= 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            min = 0x800;
            c &= 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            min = 0x10000;
            c &= 0x07;
        } else {
            return false;
        }
        ++p;
        for (int i = 0; i < follow; ++i, ++p) {
            // The terminating NUL is not a continuation byte, so a sequence cut short by the end
            // of the string fails here before p runs past it.
            if ((*p & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (*p & 0x3F);
        }
        // min rejects overlong encodings, the upper bound rejects values beyond Unicode, and the
        // middle range rejects UTF-16 surrogate halves.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
    }
    return true;
}

bool acceptable(const char* s, NSStringEncoding encoding)
{
    if (!s)
        return false;
    // ASCII accepts any byte below 0x80.
    if (encoding == NSASCIIStringEncoding) {
        for (const char* p = s; *p; ++p)
            if (static_cast<unsigned char>(*p) >= 0x80)
                return false;
        return true;
    }
    if (encoding == NSUTF8StringEncoding)
        return validUTF8(s);
    // Any other encoding is refused, so the C-string constructors return nil for it.
    return false;
}

// Null when o carries no StringPayload; the rest of the file relies on this to tell strings from
// other objects.
std::string* textOf(id o)
{
    auto* p = payloadOf<StringPayload>(o);
    return p ? &p->text : nullptr;
}

id newString(Class cls, std::string text)
{
    // Precondition: cls uses StringPayload, directly or through a superclass. The result holds the
    // one reference allocate gives.
    id s = allocate(cls);
    *textOf(s) = std::move(text);
    return s;
}

// Strings print as their text and nil as (null); any other object prints as <ClassName: address>,
// without a description message being sent to it.
std::string describe(id o)
{
    if (!o)
        return "(null)";
    if (std::string* t = textOf(o))
        return *t;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, ": %p>", static_cast<void*>(o));
    return "<" + o->isa->name + buffer;
}

// printf-style formatting plus %@, an object's description.
std::string format(const char* fmt, std::va_list args)
{
    // Rebuilds each directive from its flags, width, precision and length, then hands that one
    // directive and its argument to snprintf. For example %-5.2f collects "%-", then "5", ".",
    // "2", and prints with "%-5.2f".
    std::string out;
    for (const char* p = fmt; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char* start = p++;
        std::string spec = "%";
        while (*p && std::string_view("-+ #0").find(*p) != std::string_view::npos)
            spec += *p++;
        auto number = [&] {
            // A star width or precision is read from the arguments now and written into spec as
            // digits, so snprintf never sees the star.
            if (*p == '*') {
                spec += std::to_string(va_arg(args, int));
                ++p;
            }
            while (*p >= '0' && *p <= '9')
                spec += *p++;
        };
        number();
        if (*p == '.') {
            spec += *p++;
            number();
        }
        std::string length;
        // The length modifier is kept apart from spec so that it can be replaced: q, which the C
        // library does not know, and l, ll, j, z and t are all printed as long long.
        while (*p && std::string_view("hljztLq").find(*p) != std::string_view::npos)
            length += *p++;
        // At the end of the format the conversion is NUL and p stays on the terminator, so the
        // default case copies the dangling text and the loop stops.
        const char conversion = *p ? *p++ : '\0';
        // Each conversion's text is limited by this buffer to 511 bytes.
        char buffer[512];
        buffer[0] = '\0';
        const std::string full = spec + length + conversion;
        switch (conversion) {
        case '%':
            out += '%';
            break;
        case '@':
            out += describe(va_arg(args, id));
            break;
        case 'd': case 'i':
            // Example: %ld reads a long long and prints with "%lld", while %hd reads an int, the
            // promoted type of its argument.
            if (length == "l" || length == "q" || length == "ll" || length == "j" || length == "z" || length == "t")
                std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), static_cast<long long>(va_arg(args, long long)));
            else
                std::snprintf(buffer, sizeof buffer, (spec + "d").c_str(), va_arg(args, int));
            out += buffer;
            break;
        case 'u': case 'x': case 'X': case 'o': case 'c':
            // %c always reads an unsigned int, the promoted type of a char argument, whatever the
            // length.
            if (conversion != 'c' && (length == "l" || length == "q" || length == "ll" || length == "j" || length == "z" || length == "t"))
                std::snprintf(buffer, sizeof buffer, (spec + "ll" + conversion).c_str(), va_arg(args, unsigned long long));
            else
                std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), va_arg(args, unsigned));
            out += buffer;
            break;
        case 's': {
            const char* s = va_arg(args, const char*);
            // A null %s argument prints as (null) instead of reaching snprintf.
            std::snprintf(buffer, sizeof buffer, (spec + "s").c_str(), s ? s : "(null)");
            out += buffer;
            break;
        }
        case 'p':
            std::snprintf(buffer, sizeof buffer, (spec + "p").c_str(), va_arg(args, void*));
            out += buffer;
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), va_arg(args, double));
            out += buffer;
            break;
        default:
            // Not a conversion this stand-in knows: keep the text as it stands.
            out.append(start, p);
            break;
        }
        (void)full;
    }
    return out;
}

// ---- NSString, NSMutableString --------------------------------------------------

id stringWithCString(id self, SEL, const char* s, NSStringEncoding encoding)
{
    // Null text, another encoding or bytes that fail the check give nil. self is the class the
    // message went to, so sent to NSMutableString it makes a mutable instance; the caller gets it
    // autoreleased.
    if (!acceptable(s, encoding))
        return nullptr;
    return autorelease(newString(reinterpret_cast<Class>(self), s));
}

id stringWithFormat(id self, SEL, id formatString, ...)
{
    // The format must be a string object. The variadic arguments reach this function intact
    // because the send trampolines restore every argument register and %al before jumping here.
    std::string* fmt = textOf(formatString);
    if (!fmt)
        fatal("+[NSString stringWithFormat:]: the format is not a string");
    std::va_list args;
    va_start(args, formatString);
    std::string text = format(fmt->c_str(), args);
    va_end(args);
    return autorelease(newString(reinterpret_cast<Class>(self), std::move(text)));
}

id initWithCString(id self, SEL, const char* s, NSStringEncoding encoding)
{
    // A failed init releases the receiver that alloc made and returns nil, so the caller's alloc
    // and init pair leaves nothing behind.
    if (!acceptable(s, encoding)) {
        release(self);
        return nullptr;
    }
    *textOf(self) = s;
    return self;
}

const char* utf8String(id self, SEL)
{
    // Points into the object's own text: it stays valid until setString: replaces the text or the
    // string is freed.
    return textOf(self)->c_str();
}

NSUInteger stringLength(id self, SEL)
{
    // In UTF-16 units, as the platform counts.
    NSUInteger units = 0;
    // Each lead byte counts one unit and a four-byte lead counts a second, for the surrogate pair.
    // For example "a", U+20AC and U+1F600 take 1 + 3 + 4 = 8 bytes but 1 + 1 + 2 = 4 units.
    for (unsigned char c : *textOf(self)) {
        if ((c & 0xC0) != 0x80)
            ++units;
        if ((c & 0xF8) == 0xF0)
            ++units;
    }
    return units;
}

BOOL isEqualToString(id self, SEL, id other)
{
    std::string* b = textOf(other);
    // A nil or non-string argument gives NO rather than a fatal error.
    return b && *b == *textOf(self) ? YES : NO;
}

id stringDescription(id self, SEL)
{
    // A string describes itself; no copy is made.
    return self;
}

void setString(id self, SEL, id other)
{
    // The bytes are copied, so self and other stay independent afterwards.
    std::string* source = textOf(other);
    if (!source)
        fatal("-[NSMutableString setString:]: nil or not a string");
    *textOf(self) = *source;
}

// ---- NSDictionary ---------------------------------------------------------------

BOOL keysEqual(id a, id b)
{
    // Identity first, then content when both are strings; any other objects are equal only when
    // they are the same pointer. Shared by dictionary lookup, notification-name matching and
    // NSString's isEqual:.
    if (a == b)
        return YES;
    std::string* ta = textOf(a);
    std::string* tb = textOf(b);
    return ta && tb && *ta == *tb ? YES : NO;
}

id dictionaryWithObjectForKey(id self, SEL, id value, id key)
{
    if (!value || !key)
        fatal("+[NSDictionary dictionaryWithObject:forKey:]: nil object or key");
    id d = allocate(reinterpret_cast<Class>(self));
    // The dictionary holds its own references to key and value, and is handed back autoreleased.
    payloadOf<DictionaryPayload>(d)->entries.emplace_back(retain(key), retain(value));
    return autorelease(d);
}

id objectForKey(id self, SEL, id key)
{
    // Linear search; the first matching entry wins. The value comes back without a retain, so it
    // lives only as long as the dictionary keeps it.
    for (auto& [k, v] : payloadOf<DictionaryPayload>(self)->entries)
        if (keysEqual(k, key))
            return v;
    return nullptr;
}

NSUInteger dictionaryCount(id self, SEL)
{
    return payloadOf<DictionaryPayload>(self)->entries.size();
}

// ---- NSNotification -------------------------------------------------------------

id newNotification(id name, id object, id userInfo)
{
    // Returns one reference owned by the caller; retain of nil does nothing, so any of the three
    // may be nil.
    id n = allocate(g_NSNotification);
    auto* p = payloadOf<NotificationPayload>(n);
    p->name = retain(name);
    p->object = retain(object);
    p->userInfo = retain(userInfo);
    return n;
}

id notificationWithName(id, SEL, id name, id object, id userInfo)
{
    // The receiver is ignored: the result is always an autoreleased NSNotification.
    return autorelease(newNotification(name, object, userInfo));
}

id notificationName(id self, SEL)
{
    // These accessors return without a retain; the notification keeps the reference.
    return payloadOf<NotificationPayload>(self)->name;
}

id notificationObject(id self, SEL)
{
    return payloadOf<NotificationPayload>(self)->object;
}

id notificationUserInfo(id self, SEL)
{
    return payloadOf<NotificationPayload>(self)->userInfo;
}

// ---- NSNotificationCenter -------------------------------------------------------

void addObserver(id self, SEL, id observer, SEL selector, id name, id object)
{
    // Name and object may be nil, meaning any; observer and selector may not.
    if (!observer || !selector)
        fatal("-[NSNotificationCenter addObserver:selector:name:object:]: nil observer or selector");
    auto* c = payloadOf<CenterPayload>(self);
    std::lock_guard<std::mutex> lock(c->mutex);
    // Appended with no check for duplicates; the observer itself is held without a retain.
    c->observations.push_back(Observation{observer, selector, retain(name), object});
}

void removeObserver(id self, SEL, id observer)
{
    auto* c = payloadOf<CenterPayload>(self);
    std::lock_guard<std::mutex> lock(c->mutex);
    // Removes every entry of this observer, whatever its name or object.
    for (auto it = c->observations.begin(); it != c->observations.end();) {
        if (it->observer == observer) {
            release(it->name);
            it = c->observations.erase(it);
        } else {
            ++it;
        }
    }
}

void postNotification(id self, SEL, id notification)
{
    auto* c = payloadOf<CenterPayload>(self);
    auto* n = payloadOf<NotificationPayload>(notification);
    if (!n)
        fatal("-[NSNotificationCenter postNotification:]: not a notification");
    // Targets are chosen under the lock and called after it is released, so an observer may add or
    // remove observers without taking the mutex twice. The set of targets is fixed when the post
    // starts.
    std::vector<std::pair<id, SEL>> targets;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        // A nil name or object in the registration matches anything; names match by content,
        // senders by pointer.
        for (const auto& o : c->observations)
            if ((!o.name || keysEqual(o.name, n->name)) && (!o.object || o.object == n->object))
                targets.emplace_back(o.observer, o.selector);
    }
    // Delivered on the posting thread, without the centre's lock.
    for (auto& [observer, selector] : targets)
        reinterpret_cast<void (*)(id, SEL, id)>(lookup(observer->isa, selector))(observer, selector, notification);
}

void postNotificationName(id self, SEL s, id name, id object, id userInfo)
{
    // n starts with the one reference newNotification gives; the guard gives it back even if an
    // observer throws.
    id n = newNotification(name, object, userInfo);
    ReleaseOnExit releaseNotification(n);
    postNotification(self, s, n);
}

// ---- NSWorkspace ----------------------------------------------------------------

struct WorkspacePayload : Payload {
    // Held without a retain: sharedWorkspace makes it immortal once and nothing releases it.
    id center = nullptr;
};

id sharedWorkspace(id, SEL)
{
    // Built on the first call only; C++ makes this static's initialisation thread-safe. Both
    // objects are immortal, so a release never frees them and the runtime's table deletes them at
    // exit.
    static id workspace = [] {
        id w = makeImmortal(allocate(g_NSWorkspace));
        payloadOf<WorkspacePayload>(w)->center = makeImmortal(allocate(g_NSNotificationCenter));
        return w;
    }();
    return workspace;
}

id workspaceCenter(id self, SEL)
{
    return payloadOf<WorkspacePayload>(self)->center;
}

id constantString(const char* text)
{
    // Through the class table, which registers the Foundation classes on first use.
    return makeImmortal(newString(objc_getClass("NSString"), text));
}

} // namespace

namespace qxobjc {

void registerFoundationClasses()
{
    // Each class's payload factory decides what allocate attaches to its instances.
    g_NSString = defineClass("NSString", nullptr, make<StringPayload>);
    addClassMethod(g_NSString, "stringWithCString:encoding:", imp(stringWithCString), "@@:rQ");
    addClassMethod(g_NSString, "stringWithFormat:", imp(stringWithFormat), "@@:@");
    addMethod(g_NSString, "initWithCString:encoding:", imp(initWithCString), "@@:rQ");
    addMethod(g_NSString, "UTF8String", imp(utf8String), "r*@:");
    addMethod(g_NSString, "length", imp(stringLength), "Q@:");
    addMethod(g_NSString, "isEqualToString:", imp(isEqualToString), "c@:@");
    // NSString's isEqual: compares text through keysEqual, in place of NSObject's pointer
    // comparison.
    addMethod(g_NSString, "isEqual:", imp(keysEqual), "c@:@");
    addMethod(g_NSString, "description", imp(stringDescription), "@@:");

    // No factory of its own: allocate walks up to NSString's, so mutable strings carry the same
    // StringPayload.
    g_NSMutableString = defineClass("NSMutableString", g_NSString, nullptr);
    addMethod(g_NSMutableString, "setString:", imp(setString), "v@:@");

    g_NSDictionary = defineClass("NSDictionary", nullptr, make<DictionaryPayload>);
    addClassMethod(g_NSDictionary, "dictionaryWithObject:forKey:", imp(dictionaryWithObjectForKey), "@@:@@");
    addMethod(g_NSDictionary, "objectForKey:", imp(objectForKey), "@@:@");
    addMethod(g_NSDictionary, "count", imp(dictionaryCount), "Q@:");

    g_NSNotification = defineClass("NSNotification", nullptr, make<NotificationPayload>);
    addClassMethod(g_NSNotification, "notificationWithName:object:userInfo:", imp(notificationWithName), "@@:@@@");
    addMethod(g_NSNotification, "name", imp(notificationName), "@@:");
    addMethod(g_NSNotification, "object", imp(notificationObject), "@@:");
    addMethod(g_NSNotification, "userInfo", imp(notificationUserInfo), "@@:");

    g_NSNotificationCenter = defineClass("NSNotificationCenter", nullptr, make<CenterPayload>);
    addMethod(g_NSNotificationCenter, "addObserver:selector:name:object:", imp(addObserver), "v@:@:@@");
    addMethod(g_NSNotificationCenter, "removeObserver:", imp(removeObserver), "v@:@");
    addMethod(g_NSNotificationCenter, "postNotification:", imp(postNotification), "v@:@");
    addMethod(g_NSNotificationCenter, "postNotificationName:object:userInfo:", imp(postNotificationName), "v@:@@@");

    g_NSWorkspace = defineClass("NSWorkspace", nullptr, make<WorkspacePayload>);
    addClassMethod(g_NSWorkspace, "sharedWorkspace", imp(sharedWorkspace), "@@:");
    addMethod(g_NSWorkspace, "notificationCenter", imp(workspaceCenter), "@@:");
}

} // namespace qxobjc

// ---- Notification names ---------------------------------------------------------

id NSWorkspaceDidMountNotification = nullptr;
id NSWorkspaceDidUnmountNotification = nullptr;

namespace {
// The platform stand-in's own statics are built before anything of the
// system's (priorities 200-299), so the names exist for every user.
struct NotificationNames {
    NotificationNames()
    {
        // Each name is an immortal NSString, so a release of it never frees it.
        NSWorkspaceDidMountNotification = constantString("NSWorkspaceDidMountNotification");
        NSWorkspaceDidUnmountNotification = constantString("NSWorkspaceDidUnmountNotification");
    }
} s_notificationNames __attribute__((init_priority(250)));
} // namespace

extern "C" CFTypeRef CFBridgingRetain(id object)
{
    // Nil bridges to NULL.
    if (!object)
        return nullptr;
    std::string* text = textOf(object);
    if (!text)
        fatal("CFBridgingRetain: only strings are bridged in this stand-in (got %s)", object->isa->name.c_str());
    // Returns a new CFString holding a copy of the text, owned by the caller under the Create
    // rule; it is not the object passed in.
    return CFStringCreateWithCString(kCFAllocatorDefault, text->c_str(), kCFStringEncodingUTF8);
}

// ---- Test interface -------------------------------------------------------------

namespace qxplatform::testing {

namespace {
void postVolume(id name, const char* path, bool withUserInfo)
{
    // Releases the autoreleased userInfo when the post returns.
    AutoreleasePoolScope pool;
    id workspace = sharedWorkspace(nullptr, nullptr);
    id info = nullptr;
    // Without userInfo the notification's userInfo is nil; with it but no path, it is an empty
    // dictionary.
    if (withUserInfo) {
        info = allocate(g_NSDictionary);
        if (path) {
            id key = newString(g_NSString, "NSDevicePath");
            id value = newString(g_NSString, path);
            // The dictionary takes over the single references newString gave key and value, and
            // releases them in its destructor.
            payloadOf<DictionaryPayload>(info)->entries.emplace_back(key, value);
        }
        autorelease(info);
    }
    // The workspace is the sender, so an observer registered with the workspace as its object
    // receives these posts.
    postNotificationName(workspaceCenter(workspace, nullptr), nullptr, name, workspace, info);
}
} // namespace

void postVolumeMounted(const char* path, bool withUserInfo)
{
    postVolume(NSWorkspaceDidMountNotification, path, withUserInfo);
}

void postVolumeUnmounted(const char* path, bool withUserInfo)
{
    postVolume(NSWorkspaceDidUnmountNotification, path, withUserInfo);
}

} // namespace qxplatform::testing
