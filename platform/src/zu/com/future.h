// Result of an asynchronous binding operation: a future with continuations, and its promise.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zu::com {

template <typename T>
class Future;
template <typename T>
class Promise;

namespace detail {

struct Unit {};

template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

/// State shared by a promise and its future: the result, once set, and at most one continuation.
template <typename T>
class Shared_state {
public:
    void set_value(Stored<T> value) { finish([&] { m_value.emplace(std::move(value)); }); }
    void set_exception(std::exception_ptr error) { finish([&] { m_error = std::move(error); }); }

    bool is_ready() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ready;
    }

    void wait() const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ready; });
    }

    template <typename Rep, typename Period>
    bool wait_for(const std::chrono::duration<Rep, Period>& timeout) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_ready; });
    }

    /// Waits and takes the result out; throws the stored exception.
    Stored<T> take()
    {
        wait();
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_error) {
            // Moved out, so that the exception belongs to the taking thread alone.
            auto error = std::move(m_error);
            m_error = std::make_exception_ptr(std::logic_error("future result taken twice"));
            lock.unlock();
            std::rethrow_exception(error);
        }
        if (!m_value) {
            throw std::logic_error("future result taken twice");
        }
        Stored<T> value = std::move(*m_value);
        m_value.reset();
        m_error = std::make_exception_ptr(std::logic_error("future result taken twice"));
        return value;
    }

    /// Runs `continuation` once the result is set: at once, on this thread, when it is set already,
    /// otherwise on the thread that sets it.
    void on_ready(std::function<void()> continuation)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_ready) {
                m_continuation = std::move(continuation);
                return;
            }
        }
        continuation();
    }

private:
    template <typename Store>
    void finish(Store store)
    {
        std::function<void()> continuation;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_ready) {
                throw std::logic_error("promise already satisfied");
            }
            store();
            m_ready = true;
            continuation = std::move(m_continuation);
        }
        m_changed.notify_all();
        if (continuation) {
            continuation();
        }
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_ready = false;
    std::optional<Stored<T>> m_value;
    std::exception_ptr m_error;
    std::function<void()> m_continuation;
};

}  // namespace detail

template <typename T>
class Future {
public:
    Future() = default;

    bool valid() const noexcept { return static_cast<bool>(m_state); }
    bool is_ready() const { return state().is_ready(); }
    void wait() const { state().wait(); }
    template <typename Rep, typename Period>
    bool wait_for(const std::chrono::duration<Rep, Period>& timeout) const
    {
        return state().wait_for(timeout);
    }

    /// Waits for the result; returns the value or throws the stored exception.
    T get()
    {
        auto state = release();
        if constexpr (std::is_void_v<T>) {
            state->take();
        } else {
            return state->take();
        }
    }

    /// Attaches `func`, which takes this future (ready) and returns the value of the new future. It
    /// runs at once when the result is there already, else on the thread that completes this future.
    template <typename F>
    auto then(F&& func) -> Future<std::invoke_result_t<F, Future<T>>>
    {
        using R = std::invoke_result_t<F, Future<T>>;
        auto next = std::make_shared<detail::Shared_state<R>>();
        auto state = release();
        std::weak_ptr<detail::Shared_state<T>> weak = state;
        state->on_ready([weak, next, func = std::forward<F>(func)]() mutable {
            auto state = weak.lock();
            try {
                if constexpr (std::is_void_v<R>) {
                    func(Future<T>(state));
                    next->set_value(detail::Unit{});
                } else {
                    next->set_value(func(Future<T>(state)));
                }
            } catch (...) {
                next->set_exception(std::current_exception());
            }
        });
        return Future<R>(next);
    }

private:
    template <typename>
    friend class Future;
    template <typename>
    friend class Promise;
    template <typename U>
    friend Future<U> make_ready_future(U);
    friend Future<void> make_ready_future();

    explicit Future(std::shared_ptr<detail::Shared_state<T>> state) : m_state(std::move(state)) {}

    detail::Shared_state<T>& state() const
    {
        if (!m_state) {
            throw std::logic_error("future has no state");
        }
        return *m_state;
    }

    std::shared_ptr<detail::Shared_state<T>> release()
    {
        state();
        return std::move(m_state);
    }

    std::shared_ptr<detail::Shared_state<T>> m_state;
};

template <typename T>
class Promise {
public:
    Promise() : m_state(std::make_shared<detail::Shared_state<T>>()) {}

    Future<T> get_future() { return Future<T>(m_state); }

    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    void set_value(U value)
    {
        m_state->set_value(std::move(value));
    }
    template <typename U = T, typename = std::enable_if_t<std::is_void_v<U>>>
    void set_value()
    {
        m_state->set_value(detail::Unit{});
    }
    void set_exception(std::exception_ptr error) { m_state->set_exception(std::move(error)); }

private:
    std::shared_ptr<detail::Shared_state<T>> m_state;
};

template <typename T>
Future<T> make_ready_future(T value)
{
    auto state = std::make_shared<detail::Shared_state<T>>();
    state->set_value(std::move(value));
    return Future<T>(state);
}

inline Future<void> make_ready_future()
{
    auto state = std::make_shared<detail::Shared_state<void>>();
    state->set_value(detail::Unit{});
    return Future<void>(state);
}

}  // namespace zu::com
