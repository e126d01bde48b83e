#pragma once

// The fixture of update tests over the controller: once per suite, a TLS certificate for 127.0.0.1 that
// this program trusts alone, and the publisher's signing key pair, in a folder of their own.

#include "update/UpdateTestSupport.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fernwake::testing {

class UpdatePublisherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        shared = new QTemporaryDir;
        tls = new TestCertificate(makeCertificate(shared->path()));
        trustOnly(tls->certificate);
        key = new QString(makeKeyPair(shared->path(), QStringLiteral("publisher")));
    }
    static void TearDownTestSuite()
    {
        delete key;
        delete tls;
        delete shared;
    }

    static inline QTemporaryDir* shared = nullptr;
    static inline TestCertificate* tls = nullptr;
    static inline QString* key = nullptr;
};

} // namespace fernwake::testing
