// A command queued by a positioning manager and executed on its data-processor thread.
#pragma once

namespace veskcore {

class IPosCmdAction {
public:
    virtual ~IPosCmdAction() = default;
    /// The copy the command queue owns; null when there is none to queue.
    virtual IPosCmdAction* clone() const = 0;
    /// Called once the copy is off the queue; a copy that owns itself deletes itself here.
    virtual void release() = 0;
    /// Called after the data processor has handled the command.
    virtual void onProcessed() = 0;

protected:
    IPosCmdAction() = default;
    IPosCmdAction(const IPosCmdAction&) = default;
    IPosCmdAction& operator=(const IPosCmdAction&) = default;
};

}  // namespace veskcore
