// The heading that the positions sent carry: the last course taken while the vehicle moved fast
// enough for it to count, turned around while it drove backward.
#pragma once

class HeldHeading {
public:
    /// Speed (km/h, either way) from which a course is taken.
    static constexpr float kMinSpeedKmh = 4.0f;

    /// Takes `courseDeg` when `speedMps` is at least kMinSpeedKmh either way (not a number is
    /// not), turned by 180 degrees when `direction` is negative (driving backward).
    void update(float courseDeg, float speedMps, float direction);
    /// Degrees; 0 until a course was taken.
    float degrees() const { return m_degrees; }

private:
    float m_degrees = 0.0f;
};
