// Test double of the fusion library as its driver calls it: records every call in order, takes
// or refuses samples as scripted, answers estimates from a script and reports scripted squared
// errors (NaN among them) in its statistics. It builds no graph.
#pragma once

#include "GocBaseLib.h"

#include <cmath>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace goc::testsupport {

// Overridden calls first log a text through record and then answer from the script fields or the
// estimate queue. The mutex guards the recorded lists and the queue, not the plain script fields,
// hence the rule to change those between cycles.
class ScriptedBaseLib : public goc::lib::BaseLib {
public:
    struct Estimate {
        // Returned as the call's result; the pose and velocity are handed out even when it is
        // false.
        bool ok = true;
        goc::AbsPoseEstimate pose;
        goc::VelocityEstimate velocity;
    };

    // Keeps the pointer beside the base class's use of it, so params must outlive the double.
    explicit ScriptedBaseLib(const goc::lib::BaseLibParams* params) : goc::lib::BaseLib(params), scriptParams(params) {}

    // The script; change it between the driver's cycles.
    bool acceptGlobalPoses = true;
    bool acceptOdometry = true;
    bool graphUpdateResult = true;
    /// Empty: reset answers whether the parameter set is valid.
    std::optional<bool> resetResult;
    double error2Before = 0.0;
    double error2After = 0.0;
    std::int64_t optimizationDuration_us = 0;
    std::int64_t estimationDuration_us = 0;

    /// The next estimate's answer; an empty script answers false.
    void scriptEstimate(Estimate estimate)
    {
        std::lock_guard<std::mutex> lock(mutex);
        estimates.push_back(std::move(estimate));
    }
    void scriptNaNErrors()
    {
        // Stays in force for later getLibInfo calls until both fields are set again.
        error2Before = std::nan("");
        error2After = std::nan("");
    }

    bool reset() override
    {
        record("reset");
        // The parameter set is checked anew on each call, so edits made after construction count.
        return resetResult ? *resetResult : goc::lib::areLibParamsValid(*scriptParams);
    }
    bool destroyGraph() override
    {
        record("destroyGraph");
        return true;
    }
    bool addGlobalPose(const goc::AbsPoseEstimate& pose, std::uint64_t source) override
    {
        // record takes the mutex itself and std::mutex is not recursive, so it has to run before
        // the lock below; the other way round the thread would block on itself.
        record("addGlobalPose " + std::to_string(pose.getTimestamp()) + " " + std::to_string(source));
        std::lock_guard<std::mutex> lock(mutex);
        // Stored before the answer is given, so refused samples show up in givenGlobalPoses too.
        globalPoses.emplace_back(pose, source);
        return acceptGlobalPoses;
    }
    bool addOdometry(const goc::OdometryEstimate& odometry, std::uint64_t source) override
    {
        record("addOdometry " + std::to_string(odometry.getTimestamp()) + " " + std::to_string(source));
        std::lock_guard<std::mutex> lock(mutex);
        odometries.emplace_back(odometry, source);
        return acceptOdometry;
    }
    bool updatePoseAndVelocityGraph() override
    {
        record("updatePoseAndVelocityGraph");
        return graphUpdateResult;
    }
    bool estimatePoseAndVelocity(std::int64_t& timeOfInterest, goc::AbsPoseEstimate& pose,
                                 goc::VelocityEstimate& velocity) override
    {
        // The time is only read here, although the interface passes it by reference.
        record("estimatePoseAndVelocity " + std::to_string(timeOfInterest));
        std::lock_guard<std::mutex> lock(mutex);
        // With the script used up, pose and velocity keep what the caller had in them.
        if (estimates.empty()) {
            return false;
        }
        // Each scripted estimate serves one call, in the order it was queued: two scripted
        // estimates and three calls make the third answer false.
        const Estimate next = std::move(estimates.front());
        estimates.pop_front();
        pose = next.pose;
        velocity = next.velocity;
        return next.ok;
    }
    void updateStatistics() override { record("updateStatistics"); }
    // Built afresh from the script fields on each call and not recorded, so tests may query it
    // without disturbing the call list.
    goc::lib::LibInfo getLibInfo() const override
    {
        goc::lib::LibInfo info;
        info.setError2BeforeOpt(error2Before);
        info.setError2AfterOpt(error2After);
        info.setOptimizationDuration(optimizationDuration_us);
        info.setEstimationDuration(estimationDuration_us);
        return info;
    }

    /// The calls so far, in order, one text each.
    std::vector<std::string> calls() const
    {
        // Returns a copy made under the lock, so the caller can compare it while another thread
        // goes on recording.
        std::lock_guard<std::mutex> lock(mutex);
        return callTexts;
    }
    std::vector<std::pair<goc::AbsPoseEstimate, std::uint64_t>> givenGlobalPoses() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return globalPoses;
    }
    std::vector<std::pair<goc::OdometryEstimate, std::uint64_t>> givenOdometry() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return odometries;
    }

private:
    void record(std::string text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        callTexts.push_back(std::move(text));
    }

    const goc::lib::BaseLibParams* scriptParams;
    // Mutable so that the const getters can lock it.
    mutable std::mutex mutex;
    std::vector<std::string> callTexts;
    std::deque<Estimate> estimates;
    std::vector<std::pair<goc::AbsPoseEstimate, std::uint64_t>> globalPoses;
    std::vector<std::pair<goc::OdometryEstimate, std::uint64_t>> odometries;
};

}  // namespace goc::testsupport
