// Which servers the agent trusts: a TLS server on loopback, reached by its host name or at its
// address, with certificates of test CAs. The system checks the chain as it checks it for any
// program (on Linux OpenSSL with the CA bundle and the extra roots, on Windows its chain engine),
// and the refusals read as the TLS library words its own checks.
#include "agent_fetch.hpp"
#include "core/http_agent.hpp"
#include "support/tls_test_server.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string_view>

namespace torvane {
namespace {

using test::fetch_with_agent;

// Serves "/ok" and gives its address on the host the client names: "localhost", or an address
// the server listens on ("127.0.0.1", "::1"). None when the machine has no such address.
std::optional<std::string> serve_ok(test::TlsTestServer& server, std::string_view host)
{
    server.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("olá", "text/plain"); });
    if (host == "localhost") {
        server.start();
        return server.localhost_url("/ok");
    }
    if (!server.start_on(host)) {
        std::cout << "not run: this machine does not listen on " << host << "\n";
        return std::nullopt;
    }
    return server.url("/ok");
}

TEST(HttpAgentTrust, AcceptsAServerThatTheExtraRootsAnchor)
{
    const test::TestCa ca = test::make_test_ca();
    const test::TestCa other = test::make_test_ca();
    struct Case {
        const char* name;
        std::string extra_roots;
        test::TlsTestServer::SentChain sent;
        const char* certificate_names;
        const char* host; // reached at
    };
    const Case cases[] = {
        {"the CA alone", ca.certificate_pem, test::TlsTestServer::SentChain::ServerOnly,
         test::loopback_certificate_names, "localhost"},
        {"the CA sent with the certificate", ca.certificate_pem, test::TlsTestServer::SentChain::WithCa,
         test::loopback_certificate_names, "localhost"},
        {"the CA among other roots", other.certificate_pem + ca.certificate_pem,
         test::TlsTestServer::SentChain::ServerOnly, test::loopback_certificate_names, "localhost"},
        {"at the address the certificate names", ca.certificate_pem, test::TlsTestServer::SentChain::ServerOnly,
         "DNS:outro.invalid,IP:127.0.0.1", "127.0.0.1"},
        {"at the IPv6 address the certificate names", ca.certificate_pem, test::TlsTestServer::SentChain::ServerOnly,
         "IP:127.0.0.1,IP:::1", "::1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TlsTestServer server(test::issue_server_certificate(ca, c.certificate_names), c.sent);
        const std::optional<std::string> url = serve_ok(server, c.host);
        if (!url)
            continue;
        EXPECT_EQ(fetch_with_agent(c.extra_roots, *url), "olá");
    }
}

TEST(HttpAgentTrust, RefusesAServerWithTheTlsLibrarysReason)
{
    const test::TestCa ca = test::make_test_ca();
    struct Case {
        const char* name;
        test::TestCertificates certificates;
        test::TlsTestServer::SentChain sent;
        std::string extra_roots;
        const char* host; // reached at
        std::string reason;
    };
    const Case cases[] = {
        {"a trusted CA's certificate for another host", test::issue_server_certificate(ca, "DNS:outro.invalid,IP:127.0.0.1"),
         test::TlsTestServer::SentChain::ServerOnly, ca.certificate_pem, "localhost",
         "SSL: no alternative certificate subject name matches target host name 'localhost'"},
        {"a certificate from a CA nobody trusts", test::make_test_certificates(),
         test::TlsTestServer::SentChain::ServerOnly, ca.certificate_pem, "localhost",
         "SSL certificate problem: unable to get local issuer certificate"},
        {"that CA sent with it", test::make_test_certificates(), test::TlsTestServer::SentChain::WithCa,
         ca.certificate_pem, "localhost", "SSL certificate problem: self-signed certificate in certificate chain"},
        {"a trusted CA's certificate, expired",
         test::issue_server_certificate(ca, test::loopback_certificate_names, test::CertificateValidity::Expired),
         test::TlsTestServer::SentChain::ServerOnly, ca.certificate_pem, "localhost",
         "SSL certificate problem: certificate has expired"},
        {"no extra roots", test::issue_server_certificate(ca), test::TlsTestServer::SentChain::ServerOnly, "",
         "localhost", "SSL certificate problem: unable to get local issuer certificate"},
        {"a trusted CA's certificate for another address", test::issue_server_certificate(ca, "IP:127.0.0.2,DNS:localhost"),
         test::TlsTestServer::SentChain::ServerOnly, ca.certificate_pem, "127.0.0.1",
         "SSL: no alternative certificate subject name matches target host name '127.0.0.1'"},
        {"a trusted CA's certificate with only DNS names", test::issue_server_certificate(ca, "DNS:localhost"),
         test::TlsTestServer::SentChain::ServerOnly, ca.certificate_pem, "127.0.0.1",
         "SSL: no alternative certificate subject name matches target host name '127.0.0.1'"},
        {"a trusted CA's certificate for the IPv4 loopback, at the IPv6 one", test::issue_server_certificate(ca),
         test::TlsTestServer::SentChain::ServerOnly, ca.certificate_pem, "::1",
         "SSL: no alternative certificate subject name matches target host name '::1'"},
        {"a certificate for the address from a CA nobody trusts", test::make_test_certificates("IP:127.0.0.1"),
         test::TlsTestServer::SentChain::ServerOnly, ca.certificate_pem, "127.0.0.1",
         "SSL certificate problem: unable to get local issuer certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TlsTestServer server(c.certificates, c.sent);
        const std::optional<std::string> url = serve_ok(server, c.host);
        if (!url)
            continue;
        EXPECT_EQ(fetch_with_agent(c.extra_roots, *url), "erro: " + *url + ": Connection Failed: " + c.reason);
    }
}

// A test CA's certificate whose own ECDSA signature has an r of 31 bytes: valid (OpenSSL verifies
// it), refused by Wine's chain engine.
constexpr const char* short_signature_certificate = R"(-----BEGIN CERTIFICATE-----
MIIBtTCCAV2gAwIBAgIUV5MQij08vJ34ozdvuFnJBKRIHxMwCgYIKoZIzj0EAwIw
MTEVMBMGA1UECgwMVG9ydmFuZSB0ZXN0MRgwFgYDVQQDDA9zaG9ydCBzaWduYXR1
cmUwHhcNMjYxMjEyMjAxNDI0WhcNMzYxMjA5MjAxNDI0WjAxMRUwEwYDVQQKDAxU
b3J2YW5lIHRlc3QxGDAWBgNVBAMMD3Nob3J0IHNpZ25hdHVyZTBZMBMGByqGSM49
AgEGCCqGSM49AwEHA0IABChIcs8ResqrbSRpAidvmAWz+rTUfRPK0TjQmpPAd3Pd
F5+N+ZFiBZ53XAeeAMsr4Dw39wS6xERrSBEfGm/i7hajUzBRMB0GA1UdDgQWBBSD
fsmkVSH4CuvHhMCy2TI+C7duwTAfBgNVHSMEGDAWgBSDfsmkVSH4CuvHhMCy2TI+
C7duwTAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0YAMEMCHw0bGWez05j9
gBZAbf4wmsk9DcawNDRGQTzEw3El1bYCIBkpUrR7SZCyv4XMlRCqCyD8XIolB1TA
PU2g7KAO9NDV
-----END CERTIFICATE-----
)";

// The servers of these tests are trusted or refused for their names, dates and issuers only:
// never for an ECDSA signature with a short part, which Wine refuses and Windows accepts.
TEST(HttpAgentTrust, TestCertificatesCarryNoSignatureThatWineRefuses)
{
    EXPECT_FALSE(test::signature_parts_have_full_length(short_signature_certificate));
    // About one signature in 128 has a short part: a CA's own signature and its server's, 400 times.
    for (int i = 0; i < 400; ++i) {
        const test::TestCertificates issued = test::make_test_certificates();
        ASSERT_TRUE(test::signature_parts_have_full_length(issued.ca_pem)) << "CA " << i;
        ASSERT_TRUE(test::signature_parts_have_full_length(issued.server_certificate_pem)) << "server " << i;
    }
}

TEST(HttpAgentTrust, ExtraRootsWithoutACertificateCannotStartTls)
{
    EXPECT_FALSE(http_agent(5, 5, "isto não é PEM"));
    EXPECT_FALSE(http_agent(5, 5, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
    EXPECT_TRUE(http_agent(5, 5, test::make_test_ca().certificate_pem));
}

} // namespace
} // namespace torvane
