// Self-signed TLS certificates made at test time for the loopback HTTPS servers.
//
// Each certificate is an EC P-256 key and a self-signed X.509 v3 certificate valid for
// IP:127.0.0.1 and DNS:localhost, written as PEM files into a private temporary
// directory that is removed when the test program exits. The two certificates differ,
// so a client that trusts trusted() rejects a server that presents untrusted().
//
//   platform::set_ca_bundle(test_support::TestCertificate::trusted().cert_path);
#pragma once

#include <string>

namespace test_support {

struct TestCertificate {
    std::string cert_path;  // PEM certificate; give it to platform::set_ca_bundle or --cacert
    std::string key_path;   // PEM private key (unencrypted)

    // Made on first use (thread-safe) and kept for the life of the program.
    static const TestCertificate& trusted();
    static const TestCertificate& untrusted();
};

}  // namespace test_support
