// A proxy field of the generated form (README): its notifier and its getter (and setter, when the
// field has one), on the proxy's port.
#pragma once

#include "vo/com/cpp_binding/proxy/event_impl.h"
#include "vo/com/cpp_binding/proxy/method_impl.h"

#include <memory>

namespace ara::com::internal::proxy {

template <typename F>
class Field {
public:
    using value_type = typename F::value_type;
    using Notify = typename F::Notify;
    using Sample_ptr = typename vo::com::cpp_binding::proxy::Event_impl<Notify>::Sample_ptr;

    explicit Field(vo::com::cpp_binding::proxy::Rport& port)
        : m_port(&port),
          m_impl(std::make_unique<Impl>(port))
    {
    }
    virtual ~Field() = default;

    void Subscribe(EventCacheUpdatePolicy policy, std::size_t cache_size) { m_impl->notify.Subscribe(policy, cache_size); }
    void Unsubscribe() { m_impl->notify.Unsubscribe(); }
    void SetReceiveHandler(std::function<void()> handler) { m_impl->notify.SetReceiveHandler(std::move(handler)); }
    std::size_t GetNewSamples(const std::function<void(Sample_ptr)>& f = {}) { return m_impl->notify.GetNewSamples(f); }
    bool Update() { return m_impl->notify.Update(); }
    std::vector<Sample_ptr> GetCachedSamples() const { return m_impl->notify.GetCachedSamples(); }

    zu::com::Future<value_type> Get() { return m_impl->get(); }

    /// The field's setter; only for a field whose type has a Set.
    template <typename G = F>
    zu::com::Future<typename G::Set::Output> Set(const value_type& value)
    {
        vo::com::cpp_binding::proxy::Method_impl<typename G::Set> set(*m_port);
        return set(value);
    }

    vo::com::cpp_binding::proxy::Event_impl<Notify>& notifier() noexcept { return m_impl->notify; }

private:
    struct Impl {
        explicit Impl(vo::com::cpp_binding::proxy::Rport& port) : get(port), notify(port) {}
        vo::com::cpp_binding::proxy::Method_impl<typename F::Get> get;
        vo::com::cpp_binding::proxy::Event_impl<Notify> notify;
    };

    vo::com::cpp_binding::proxy::Rport* m_port;
    std::unique_ptr<Impl> m_impl;
};

/// A proxy method of the generated form.
template <typename M>
using Method = vo::com::cpp_binding::proxy::Method_impl<M>;

}  // namespace ara::com::internal::proxy
