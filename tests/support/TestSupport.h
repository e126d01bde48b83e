#pragma once

// What only the tests use; the loopback port and the wait come from the shared testing library.

#include "fakes/LoopbackPort.h"
#include "harness/Wait.h"

#include <QByteArray>
#include <QString>

namespace fernwake::testing {

QByteArray readFile(const QString& path);

// A fixture of the test area being compiled (tests/<area>/<relative>). Inline so that each test
// program sees its own FERNWAKE_TEST_SOURCE_DIR.
#ifdef FERNWAKE_TEST_SOURCE_DIR
inline QString fixturePath(const QString& relative)
{
    return QStringLiteral(FERNWAKE_TEST_SOURCE_DIR "/") + relative;
}
inline QByteArray readFixture(const QString& relative)
{
    return readFile(fixturePath(relative));
}
#endif

// Whether this process may create network namespaces (root with unshare available); tests that need a
// private network skip with a message otherwise.
bool canUseNetworkNamespaces();

// What a run of this test program inside a private network gave back.
struct PrivateNetworkRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

// Runs this test program again inside a private network namespace with lo up and a link wg0 up at
// 10.9.0.2/24 (a dummy, or one end of a veth pair where dummies are missing), running only the tests
// `gtestFilter` names, with `insideVariable` set so that they know they are inside.
PrivateNetworkRun rerunInPrivateNetworkWithTunnel(
    const QString& gtestFilter, const QString& insideVariable, int safetyLimitMs);

// Whether this process may make private mount namespaces (root with unshare -m), where a test mounts
// small or read-only file systems that only it sees.
bool canUsePrivateMounts();

// Runs this test program again in a private mount namespace (mounts made there vanish with it), running
// only the tests `gtestFilter` names, with `insideVariable` set so that they know they are inside.
PrivateNetworkRun rerunInPrivateMounts(const QString& gtestFilter, const QString& insideVariable, int safetyLimitMs);

} // namespace fernwake::testing
