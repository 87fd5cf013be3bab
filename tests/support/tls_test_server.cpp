/*
 * Builds throwaway certificates for TLS tests with OpenSSL and serves HTTPS with httplib. A P-256
 * CA signs itself, a server certificate is issued by it for the names given, and both travel as
 * PEM text that is parsed again whenever OpenSSL objects are needed, so a CA saved to files and
 * read back with read_test_ca works like a fresh one. Every OpenSSL failure goes through check,
 * which throws a runtime_error naming the step. TlsTestServer binds, serves on its own thread, and
 * its destructor wakes wait_for_stop callers before stopping httplib and joining.
 */
#include "support/tls_test_server.hpp"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace torvane::test {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificates: ") + what);
}

// Setting issuer and subject on the context lets values such as hash and keyid be worked out from
// their keys; X509_add_ext stores a copy, so the local extension is freed.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Any signature but ECDSA with SHA-256 passes; for those, the DER signature is decoded into r and
// s, and both must fill P-256's 32 bytes, so a value whose top byte is zero, encoded in 31 bytes,
// gives false.
bool signature_parts_full(const X509* certificate)
{
    if (X509_get_signature_nid(certificate) != NID_ecdsa_with_SHA256)
        return true;
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, certificate);
    const unsigned char* der = ASN1_STRING_get0_data(signature);
    ECDSA_SIG* parts = d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature));
    check(parts != nullptr, "read an ECDSA signature");
    constexpr int p256_bytes = 32;
    const bool full = BN_num_bytes(ECDSA_SIG_get0_r(parts)) == p256_bytes
        && BN_num_bytes(ECDSA_SIG_get0_s(parts)) == p256_bytes;
    ECDSA_SIG_free(parts);
    return full;
}

// issuer null: self-signed.
Certificate make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                             const char* server_names = nullptr,
                             CertificateValidity validity = CertificateValidity::Current)
{
    Certificate certificate(X509_new());
    X509* c = certificate.get();
    // Version field 2 means X.509 v3, which the extensions below need.
    X509_set_version(c, 2);
    // Random serial numbers: one CA issues many certificates, over many test runs.
    BIGNUM* serial = BN_new();
    // 63 random bits give a serial below 2^63: never negative and at most 8 bytes.
    check(serial && BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1
              && BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(c)) != nullptr,
          "serial number");
    BN_free(serial);
    const bool expired = validity == CertificateValidity::Expired;
    // Current runs from an hour ago to two days ahead; Expired from three days ago to one day ago.
    X509_gmtime_adj(X509_getm_notBefore(c), expired ? -3 * 86400 : -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), expired ? -86400 : 2 * 86400);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Torvane test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // Self-signed: the issuer name is the subject name itself.
    X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : c;
    if (!issuer) {
        // Extensions are picked by whether an issuer was given: CA ones for a self-signed
        // certificate, server ones for an issued certificate; authority_key_identifier takes the
        // key id from signer.
        add_extension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(c, signer, NID_subject_key_identifier, "hash");
    } else {
        add_extension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(c, signer, NID_key_usage, "critical,digitalSignature");
        add_extension(c, signer, NID_ext_key_usage, "serverAuth");
        // server_names is an OpenSSL configuration value, such as a comma list of IP: and DNS:
        // entries.
        add_extension(c, signer, NID_subject_alt_name, server_names);
        add_extension(c, signer, NID_authority_key_identifier, "keyid");
    }
    // ECDSA signs with a fresh random number each time: a signature that Wine would refuse is
    // made again (signature_parts_have_full_length says why).
    do {
        // With no issuer key the certificate signs itself with its own key.
        check(X509_sign(c, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign");
    } while (!signature_parts_full(c));
    return certificate;
}

std::string bio_text(BIO* bio)
{
    char* data = nullptr;
    // The memory BIO's data has no terminator, so length bounds the copy, which is taken before
    // the BIO is freed.
    long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string certificate_pem(X509* certificate)
{
    Bio bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), certificate) == 1, "write certificate");
    return bio_text(bio.get());
}

std::string key_pem(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    // Written without a cipher or passphrase, so read_key needs none.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
    return bio_text(bio.get());
}

Certificate read_certificate(const std::string& pem)
{
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(certificate != nullptr, "read certificate");
    return certificate;
}

Key read_key(const std::string& pem)
{
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "read key");
    return key;
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    check(in.good(), "open a CA file");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TestCa make_test_ca()
{
    // A fresh key on each call, so two calls give unrelated CAs.
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "CA key");
    Certificate ca = make_certificate(key.get(), "Torvane test CA", nullptr, nullptr);
    return {certificate_pem(ca.get()), key_pem(key.get())};
}

TestCa read_test_ca(const std::filesystem::path& certificate, const std::filesystem::path& key)
{
    return {read_text(certificate), read_text(key)};
}

TestCertificates issue_server_certificate(const TestCa& ca, const char* server_names, CertificateValidity validity)
{
    // The CA is parsed again from its PEM, so one read from files is used exactly as one made
    // here.
    Certificate issuer = read_certificate(ca.certificate_pem);
    Key issuer_key = read_key(ca.key_pem);
    Key server_key(EVP_EC_gen("P-256"));
    check(server_key != nullptr, "server key");
    Certificate server = make_certificate(server_key.get(), "127.0.0.1", issuer.get(), issuer_key.get(), server_names, validity);
    return {ca.certificate_pem, certificate_pem(server.get()), key_pem(server_key.get())};
}

TestCertificates make_test_certificates(const char* server_names)
{
    // Each call makes a new CA, so these certificates trust no other server's.
    return issue_server_certificate(make_test_ca(), server_names);
}

std::string certificate_der(const std::string& pem)
{
    Certificate certificate = read_certificate(pem);
    unsigned char* der = nullptr;
    // With der null, i2d_X509 allocates the buffer, which OPENSSL_free releases once it is copied.
    const int length = i2d_X509(certificate.get(), &der);
    check(length > 0, "write DER");
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

bool signature_parts_have_full_length(const std::string& certificate_pem)
{
    return signature_parts_full(read_certificate(certificate_pem).get());
}

TlsTestServer::TlsTestServer(TestCertificates certificates, SentChain sent) : certificates_(std::move(certificates))
{
    Certificate certificate = read_certificate(certificates_.server_certificate_pem);
    Key key = read_key(certificates_.server_key_pem);
    // The server's context takes its own references to both.
    server_ = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
    check(server_->is_valid(), "server context");
    if (sent == SentChain::WithCa)
        check(SSL_CTX_add1_chain_cert(server_->ssl_context(), read_certificate(certificates_.ca_pem).get()) == 1, "chain");
    // Enough handler threads for a dozen clients plus handlers that hold a response back.
    server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
}

TlsTestServer::~TlsTestServer()
{
    {
        // Set under the mutex, so a waiter cannot test it and then miss the notify.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    // stop makes listen_after_bind return, which lets the join end.
    server_->stop();
    // Not joinable when start was never called or binding failed.
    if (thread_.joinable())
        thread_.join();
}

void TlsTestServer::start() { check(start_on("127.0.0.1"), "bind"); }

bool TlsTestServer::start_on(std::string_view address)
{
    // Returns the port the system chose, or 0 or less on failure; address_ is kept only on
    // success.
    port_ = server_->bind_to_any_port(std::string(address));
    if (port_ <= 0)
        return false;
    address_ = address;
    // The socket listens from here on: connections wait in its backlog until the thread accepts.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that runs: wait for it (bounded), so that stopping never races
    // with the start and leaves the thread blocked in accept.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    check(server_->is_running(), "start");
    return true;
}

std::string TlsTestServer::url(std::string_view path) const
{
    const std::string host = address_.find(':') == std::string::npos ? address_ : "[" + address_ + "]";
    return "https://" + host + ":" + std::to_string(port_) + std::string(path);
}

std::string TlsTestServer::localhost_url(std::string_view path) const
{
    return "https://localhost:" + std::to_string(port_) + std::string(path);
}

void TlsTestServer::wait_for_stop(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    // Returns once destruction begins or the limit passes; the predicate also covers spurious
    // wakeups and a stop that came before the call.
    stop_signal_.wait_for(lock, limit, [this] { return stopping_; });
}

} // namespace torvane::test
