#pragma once
// Names what a resource is, for accounting of the resources an object holds.
namespace QX::GP::DETAIL {

class ResourceTrackerBase {
public:
    virtual ~ResourceTrackerBase();
};

class TUResourceTracker : public ResourceTrackerBase {
public:
    explicit TUResourceTracker(const char* name) : m_name(name) {}
    ~TUResourceTracker() override;

    const char* name() const { return m_name; }

private:
    const char* m_name;
};

} // namespace QX::GP::DETAIL
