// Windows' judge of server chains, asked directly: a host that is an address is matched against
// the certificate's IP-address names, by the address's bytes, while the chain engine still judges
// the chain. (Through the HTTP agent, the TLS library's own name check would hide a judge that
// let any address through.)
#include "platform/server_trust.hpp"
#include "support/tls_test_server.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvane::platform {
namespace {

TEST(ServerChainJudge, MatchesAnAddressHostAgainstTheCertificatesAddressNames)
{
    const test::TestCa ca = test::make_test_ca();
    const std::vector<std::string> extra_roots {test::certificate_der(ca.certificate_pem)};
    auto judge = open_server_chain_judge(extra_roots);
    ASSERT_TRUE(judge) << judge.error();
    struct Case {
        const char* name;
        test::TestCertificates certificates;
        const char* host;
        ChainVerdict verdict;
    };
    const Case cases[] = {
        {"an IPv4 address it names", test::issue_server_certificate(ca, "DNS:outro.invalid,IP:127.0.0.1"), "127.0.0.1",
         ChainVerdict::Trusted},
        {"an IPv6 address it names", test::issue_server_certificate(ca, "IP:127.0.0.1,IP:::1"), "::1",
         ChainVerdict::Trusted},
        {"the same IPv6 address written out", test::issue_server_certificate(ca, "IP:::1"), "0:0:0:0:0:0:0:1",
         ChainVerdict::Trusted},
        {"another address", test::issue_server_certificate(ca, "IP:127.0.0.2,DNS:localhost"), "127.0.0.1",
         ChainVerdict::NameMismatch},
        {"DNS names only", test::issue_server_certificate(ca, "DNS:localhost"), "127.0.0.1", ChainVerdict::NameMismatch},
        {"the address written as a DNS name", test::issue_server_certificate(ca, "DNS:127.0.0.1"), "127.0.0.1",
         ChainVerdict::NameMismatch},
        {"the IPv4 loopback at the IPv6 one", test::issue_server_certificate(ca, "IP:127.0.0.1"), "::1",
         ChainVerdict::NameMismatch},
        {"a DNS name it names", test::issue_server_certificate(ca, "IP:127.0.0.1,DNS:localhost"), "localhost",
         ChainVerdict::Trusted},
        {"a DNS host and address names only", test::issue_server_certificate(ca, "IP:127.0.0.1"), "localhost",
         ChainVerdict::NameMismatch},
        {"an address it names, expired",
         test::issue_server_certificate(ca, "IP:127.0.0.1", test::CertificateValidity::Expired), "127.0.0.1",
         ChainVerdict::Expired},
        {"an address it names, from a CA nobody trusts", test::make_test_certificates("IP:127.0.0.1"), "127.0.0.1",
         ChainVerdict::IssuerUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> chain {test::certificate_der(c.certificates.server_certificate_pem)};
        EXPECT_EQ((*judge)->judge(chain, c.host), c.verdict);
    }
}

} // namespace
} // namespace torvane::platform
