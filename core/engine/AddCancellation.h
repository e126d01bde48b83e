#pragma once

// Lets whoever asked for an add withdraw it while it is on its way: a remote .torrent download in flight
// is aborted, and an add withdrawn before the engine was sent it is never sent. An add the engine has
// received already stays. Copies share one state; main thread only.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

namespace fernwake {

class AddCancellation {
public:
    AddCancellation()
        : m_state(std::make_shared<State>())
    { }

    void cancel() const
    {
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        const auto hooks = std::exchange(m_state->hooks, {});
        for (const Hook& hook : hooks) {
            if (hook.context)
                hook.run();
        }
    }
    bool isCancelled() const { return m_state->cancelled; }

    // Runs `hook` at cancel(), or at once when cancelled already; dropped once `context` is gone.
    void onCancel(QObject* context, std::function<void()> hook) const
    {
        if (m_state->cancelled) {
            hook();
            return;
        }
        m_state->hooks.append(Hook{QPointer<QObject>(context), std::move(hook)});
    }

private:
    struct Hook {
        QPointer<QObject> context;
        std::function<void()> run;
    };
    struct State {
        bool cancelled = false;
        QList<Hook> hooks;
    };
    std::shared_ptr<State> m_state;
};

} // namespace fernwake
