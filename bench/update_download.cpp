// downloadAndStageUpdate of a signed release image of 64 and 256 MiB served over loopback HTTPS by a
// separate process (openssl s_server), so that this process's peak memory is the updater's alone:
// wall time, throughput, growth of the peak resident size and the number of progress calls.

#include "fakes/LoopbackPort.h"
#include "update/AppUpdateService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <atomic>
#include <exception>
#include <iostream>

using namespace fernwake;

namespace {

// True only if the program started, ended within ten minutes and exited normally with code 0. Its
// output is dropped, but its errors reach the terminal.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Peak resident size of this process in KiB (VmHWM), reset with /proc/self/clear_refs.
long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmHWM:   52000 kB" loses its six-character label and is cut at the
        // space, leaving 52000.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Writing 5 sets the peak back to the current resident size. Without it, a higher peak from the
// setup or an earlier pass would hide the growth of this one.
void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void BM_DownloadAndStage(benchmark::State& state)
{
    const qint64 size = state.range(0) * 1024 * 1024;
    // Holds every file of the run and is declared first, so it is removed after everything that
    // uses it is gone.
    QTemporaryDir temp;
    const QString dir = temp.path();
    const QString app = dir + QStringLiteral("/src/Fernwake.app");
    QDir().mkpath(app + QStringLiteral("/bin"));
    QDir().mkpath(app + QStringLiteral("/share"));
    {
        // The block closes these files, and so flushes them, before make-release reads them.
        QFile exe(app + QStringLiteral("/bin/fernwake"));
        exe.open(QIODevice::WriteOnly);
        exe.write("#!/bin/sh\n");
        QFile payload(app + QStringLiteral("/share/payload.bin"));
        payload.open(QIODevice::WriteOnly);
        QFile random(QStringLiteral("/dev/urandom"));
        random.open(QIODevice::ReadOnly);
        // Random data does not compress, so the image comes out at about the requested size. It is
        // copied 1 MiB at a time to keep this process small.
        for (qint64 written = 0; written < size; written += 1 << 20)
            payload.write(random.read(1 << 20));
    }
    const QString key = dir + QStringLiteral("/key.pem");
    const QString cert = dir + QStringLiteral("/cert.pem");
    const QString tlsKey = dir + QStringLiteral("/tls.pem");
    const QString out = dir + QStringLiteral("/www");
    // The steps run in order and stop at the first failure: the signing key, a self-signed
    // certificate for the server, then the release made with that key. The certificate names the
    // IP address because the client checks the host it connects to against it.
    const bool prepared = run(QStringLiteral("openssl"), {"genpkey", "-algorithm", "ed25519", "-out", key})
        && run(QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", tlsKey,
                "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"})
        && run(QStringLiteral("python3"),
            {QStringLiteral(FERNWAKE_BENCH_SOURCE_DIR "/../scripts/make-release"), "--app", app, "--version", "9.0",
                "--key", key, "--out", out});
    if (!prepared) {
        state.SkipWithError("could not make the release");
        return;
    }
    // The running application carries the publisher key, taken from the release itself.
    const QString running = dir + QStringLiteral("/running/Fernwake.app");
    QDir().mkpath(running + QStringLiteral("/share/fernwake"));
    run(QStringLiteral("openssl"),
        {"pkey", "-in", key, "-pubout", "-out", running + "/share/fernwake/publisher-key.pem"});

    // s_server -HTTP sends the file as it stands, so it starts with the reply's header.
    QFile image(out + QStringLiteral("/Fernwake-9.0.dmg"));
    image.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Covers the image alone, without the reply's header, since the client sees only the body. It
    // reads the file to its end, which is why the copy below has to seek back to 0.
    hash.addData(&image);
    const QString digest = QString::fromLatin1(hash.result().toHex());
    {
        QFile reply(out + QStringLiteral("/reply"));
        reply.open(QIODevice::WriteOnly);
        // The length counts the image only, and the blank line ends the header; the image's bytes
        // follow directly.
        reply.write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(image.size()) + "\r\n\r\n");
        image.seek(0);
        while (!image.atEnd())
            reply.write(image.read(1 << 20));
    }

    const quint16 port = fernwake::testing::freeLoopbackPort();
    QProcess server;
    server.setWorkingDirectory(out);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QStringLiteral("openssl"),
        {"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(port), "-cert", cert, "-key", tlsKey, "-HTTP",
            "-quiet"});
    server.waitForStarted();
    // A started process is not yet a listening one, so the port is probed until it accepts a
    // connection. Each try takes up to 100 ms and a pause of 50 ms, so the wait ends after about
    // 15 seconds at most.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(100))
            break;
        QThread::msleep(50);
    }

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the whole list, so only this run's self-signed certificate is accepted as an
    // authority. It becomes the process default, which the manager's requests use unless they
    // carry their own configuration.
    tls.setCaCertificates(QSslCertificate::fromPath(cert));
    QSslConfiguration::setDefaultConfiguration(tls);
    QNetworkAccessManager session;
    AppUpdateService service(&session, running);
    AppReleaseInfo release;
    release.version = QStringLiteral("9.0");
    release.downloadURL = QUrl(QStringLiteral("https://127.0.0.1:%1/reply").arg(port));
    release.sha256 = digest;

    // The largest growth over all passes, whereas progressCalls is reset in each pass and reports
    // the last one.
    long peakGrowth = 0;
    std::atomic<int> progressCalls = 0;
    for (auto _ : state) {
        const QString cache = dir + QStringLiteral("/cache");
        // Starts each pass with an empty cache folder, so nothing staged earlier can be reused.
        QDir(cache).removeRecursively();
        QDir().mkpath(cache);
        resetPeakResident();
        // Read right after the reset, so it is the current resident size: 40,000 before and a peak
        // of 52,000 after give a growth of 12,000 KiB.
        const long before = peakResidentKiB();
        std::exception_ptr failure;
        // Keeps an exception inside the coroutine and hands it out through caught, which refers to
        // a local that outlives the wait. It captures nothing, so the coroutine depends only on
        // its parameters.
        auto guarded = [](QCoro::Task<StagedAppUpdate> task, std::exception_ptr& caught) -> QCoro::Task<bool> {
            try {
                co_await std::move(task);
                co_return true;
            } catch (...) {
                caught = std::current_exception();
                co_return false;
            }
        };
        progressCalls = 0;
        // Runs an event loop until the task ends, which lets the network manager work on this same
        // thread.
        QCoro::waitFor(guarded(service.downloadAndStageUpdate(
                                   release, QUrl::fromLocalFile(cache), [&](double) { ++progressCalls; }, [] {}),
            failure));
        if (failure) {
            // Rethrown only to reach the message. The loop must be left by hand after
            // SkipWithError, and break rather than return lets the server still be stopped below.
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
            }
            break;
        }
        peakGrowth = std::max(peakGrowth, peakResidentKiB() - before);
    }
    // The server would run on by itself; waiting after the kill makes sure it has ended before its
    // QProcess is destroyed.
    server.kill();
    server.waitForFinished();
    state.SetBytesProcessed(state.iterations() * image.size());
    state.counters["peak_rss_growth_MiB"] = double(peakGrowth) / 1024.0;
    state.counters["progress_calls"] = progressCalls.load();
    std::cout << "update_download size_MiB=" << state.range(0) << " peak_rss_growth_KiB=" << peakGrowth
              << " progress_calls=" << progressCalls.load() << std::endl;
}

} // namespace

// Rates use wall time, because CPU time would leave out waiting for the server. The setup runs
// outside the timed loop, and the pass count is fixed since each pass fetches the whole image.
BENCHMARK(BM_DownloadAndStage)->Arg(64)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Needed by the network manager and by the event loop QCoro::waitFor runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
