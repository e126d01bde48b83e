#pragma once

// The fixtures of tests against a local HTTPS release server: once per suite, a TLS certificate for
// 127.0.0.1 that this program trusts alone, and (for the publisher's side) a signing key pair, in a
// folder of their own.

#include "update/UpdateTestSupport.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fernwake::testing {

class UpdateTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        shared = new QTemporaryDir;
        tls = new TestCertificate(makeCertificate(shared->path()));
        trustOnly(tls->certificate);
    }
    static void TearDownTestSuite()
    {
        delete tls;
        delete shared;
    }

    static inline QTemporaryDir* shared = nullptr;
    static inline TestCertificate* tls = nullptr;
};

class UpdatePublisherTest : public UpdateTlsTest {
protected:
    static void SetUpTestSuite()
    {
        UpdateTlsTest::SetUpTestSuite();
        key = new QString(makeKeyPair(shared->path(), QStringLiteral("publisher")));
    }
    static void TearDownTestSuite()
    {
        delete key;
        UpdateTlsTest::TearDownTestSuite();
    }

    static inline QString* key = nullptr;
};

} // namespace fernwake::testing
