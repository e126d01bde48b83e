/*
 * Answers platform calls from public fields that a test sets, and appends a Call with the
 * arguments to one shared list, so that tests can check both what was asked and in which order.
 * Nothing here takes a lock, so the fields and calls need to stay on one thread.
 */
#include "fakes/RecordingPlatformCalls.h"

namespace fernwake {

QList<RecordingPlatformCalls::Call> RecordingPlatformCalls::callsNamed(const QString& name) const
{
    QList<Call> out;
    for (const Call& call : calls) {
        if (call.name == name)
            out.append(call);
    }
    return out;
}

std::optional<QString> RecordingPlatformCalls::clipboardText()
{
    calls.append({QStringLiteral("clipboardText"), {}, {}, std::nullopt});
    return clipboard;
}

void RecordingPlatformCalls::setClipboardText(const QString& text)
{
    calls.append({QStringLiteral("setClipboardText"), {}, text, std::nullopt});
    // Kept so that a later clipboardText() returns it.
    clipboard = text;
}

QList<QUrl> RecordingPlatformCalls::runOpenPanel(const OpenPanelOptions& options)
{
    calls.append({QStringLiteral("runOpenPanel"), {}, options.title, options});
    // Each call uses up one answer: with two prepared, the third call gets an empty list, the same
    // as a cancelled panel.
    if (panelAnswers.isEmpty())
        return {};
    return panelAnswers.takeFirst();
}

bool RecordingPlatformCalls::openURL(const QUrl& url)
{
    calls.append({QStringLiteral("openURL"), {url}, {}, std::nullopt});
    return openURLSucceeds;
}

void RecordingPlatformCalls::revealFile(const QString& path)
{
    calls.append({QStringLiteral("revealFile"), {QUrl::fromLocalFile(path)}, path, std::nullopt});
}

QCoro::Task<std::optional<QString>> RecordingPlatformCalls::openWithApplication(QList<QUrl> urls, QUrl applicationURL)
{
    calls.append({QStringLiteral("openWithApplication"), urls, applicationURL.toString(), std::nullopt});
    // Runs after the call is recorded and before openWithError is read, so the hook can still
    // change the result.
    if (onOpenWith)
        onOpenWith(urls, applicationURL);
    co_return openWithError;
}

void RecordingPlatformCalls::openWithApplicationDetached(const QList<QUrl>& urls, const QUrl& applicationURL)
{
    calls.append({QStringLiteral("openWithApplicationDetached"), urls, applicationURL.toString(), std::nullopt});
}

// Unlike the other overrides, this one leaves no entry in calls.
std::optional<QUrl> RecordingPlatformCalls::locateGlowreelApp()
{
    return glowreelApp;
}

void RecordingPlatformCalls::terminateApplication()
{
    calls.append({QStringLiteral("terminateApplication"), {}, {}, std::nullopt});
    ++terminateCount;
}

} // namespace fernwake
