// The converter of lane layers into the lane lists of the stored links.
#pragma once

namespace hybridmap {

class Lifetime;

/// Built with every member cleared; the application hands it the lifetime structure right after
/// building that. The conversion itself is not built yet.
class LaneConverter {
public:
    LaneConverter() = default;
    LaneConverter(const LaneConverter&) = delete;
    LaneConverter& operator=(const LaneConverter&) = delete;

    void setLifetime(Lifetime* lifetime) { m_lifetime = lifetime; }
    Lifetime* lifetime() const { return m_lifetime; }

private:
    Lifetime* m_lifetime = nullptr;
};

}  // namespace hybridmap
