/*
 * Runs the raw reply server on a thread of its own. start binds a loopback listener to a port the
 * system picks and launches serve. serve builds one TLS context from the test certificates and
 * handles one connection at a time: it reads each request head up to the blank line, writes any
 * held-back bytes, then the pieces, then the endless tail if there is one. replies_ and
 * tail_bytes_ are atomics that the test thread reads while serving goes on. stopping_ is the only
 * signal from the destructor to the thread, and every blocking wait polls in short steps so that
 * it is seen.
 */
#include "support/raw_tls_server.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <stdexcept>

namespace torvane::test {

namespace {

struct ContextDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// A server context holding the certificate and key given as PEM text.
std::unique_ptr<SSL_CTX, ContextDeleter> server_context(const TestCertificates& certificates)
{
    // A null context is not caught here but by the ok check below, so the certificate and key are
    // still read and freed before any throw.
    std::unique_ptr<SSL_CTX, ContextDeleter> context(SSL_CTX_new(TLS_server_method()));
    BIO* certificate_bio = BIO_new_mem_buf(certificates.server_certificate_pem.data(),
                                           static_cast<int>(certificates.server_certificate_pem.size()));
    X509* certificate = PEM_read_bio_X509(certificate_bio, nullptr, nullptr, nullptr);
    BIO_free(certificate_bio);
    BIO* key_bio = BIO_new_mem_buf(certificates.server_key_pem.data(), static_cast<int>(certificates.server_key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    BIO_free(key_bio);
    // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take references of their own, so the
    // local copies are freed just after, whatever the outcome; both free functions accept null.
    bool ok = context && certificate && key && SSL_CTX_use_certificate(context.get(), certificate) == 1
              && SSL_CTX_use_PrivateKey(context.get(), key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!ok)
        throw std::runtime_error("raw TLS server: certificate set-up failed");
    return context;
}

} // namespace

// One piece that is closed after its reply.
RawTlsReplyServer::RawTlsReplyServer(std::string reply)
    : RawTlsReplyServer(std::vector<std::string> {std::move(reply)}, Connection::Close)
{
}

RawTlsReplyServer::RawTlsReplyServer(std::vector<std::string> pieces, Connection connection, std::string held_back)
    : certificates_(make_test_certificates()), pieces_(std::move(pieces)), connection_(connection),
      held_back_(std::move(held_back))
{
    start();
}

// connection_ keeps its default Close, so each connection ends after its first reply and that
// reply's tail.
RawTlsReplyServer::RawTlsReplyServer(std::vector<std::string> pieces, EndlessTail tail)
    : certificates_(make_test_certificates()), pieces_(std::move(pieces)), tail_(std::move(tail))
{
    start();
}

void RawTlsReplyServer::start()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A zeroed address with port 0 lets the system choose a free port; getsockname reads it back
    // into address, which is why length is needed.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Any failure throws before the thread is started, so no thread is left to join.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 16) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("raw TLS server: cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawTlsReplyServer::~RawTlsReplyServer()
{
    // Set before the join: serve and write_tail check it at every poll step and return.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

std::string RawTlsReplyServer::url(std::string_view path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void RawTlsReplyServer::serve()
{
    // A client may close while a reply is still being written: a failed write, not the end of the tests.
    ::signal(SIGPIPE, SIG_IGN);
    auto context = server_context(certificates_);
    while (!stopping_) {
        // A 50 ms poll instead of a blocking accept is what lets the loop notice stopping_.
        pollfd waiting {listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Each piece leaves at once, not held until the client acknowledges the one before.
        int no_delay = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
        std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(context.get()));
        SSL_set_fd(ssl.get(), connection);
        if (SSL_accept(ssl.get()) == 1) {
            std::string received;
            char buffer[4096];
            bool open = true;
            for (int reply = 0; open; ++reply) {
                // The request's head (requests carry no body); what follows it begins the next one.
                std::size_t head_end = std::string::npos;
                // SSL_pending is checked first because decrypted bytes already buffered inside SSL
                // do not wake poll.
                while (open && (head_end = received.find("\r\n\r\n")) == std::string::npos) {
                    pollfd readable {connection, POLLIN, 0};
                    if (SSL_pending(ssl.get()) == 0 && ::poll(&readable, 1, 50) <= 0) {
                        // A quiet socket ends the wait only once the server is stopping.
                        open = !stopping_;
                        continue;
                    }
                    int got = SSL_read(ssl.get(), buffer, sizeof buffer);
                    // Zero or an error means the client closed or the link failed.
                    if (got <= 0)
                        open = false;
                    else
                        received.append(buffer, static_cast<std::size_t>(got));
                }
                // With Close, a request whose head never arrived still gets its reply written
                // before the connection closes.
                if (!open && connection_ == Connection::KeepOpen)
                    break; // the client closed its kept connection
                if (open)
                    received.erase(0, head_end + 4);
                if (reply > 0 && !held_back_.empty())
                    SSL_write(ssl.get(), held_back_.data(), static_cast<int>(held_back_.size()));
                for (const std::string& piece : pieces_)
                    SSL_write(ssl.get(), piece.data(), static_cast<int>(piece.size()));
                // Counted before the tail, so a test can see the reply while the tail still runs.
                ++replies_;
                // The tail runs on this same thread, so no other connection is accepted until it
                // ends.
                if (tail_)
                    write_tail(ssl.get(), connection);
                // Close ends the loop after one reply; KeepOpen goes back to read the next head.
                open = open && connection_ == Connection::KeepOpen;
            }
            SSL_shutdown(ssl.get());
        }
        // The SSL is freed before the descriptor it uses is closed.
        ssl.reset();
        ::close(connection);
    }
}

void RawTlsReplyServer::write_tail(SSL* ssl, int connection)
{
    // A write waits at most this long for the client to take bytes, so that stopping the server
    // never waits on a client that neither reads nor closes.
    timeval wait {0, 100'000};
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    const std::string& piece = tail_->piece;
    // tail_bytes_ is never reset, so most_bytes caps the total over all connections, not each one.
    while (!stopping_ && tail_bytes_ < tail_->most_bytes) {
        if (tail_->pause.count() > 0) {
            pollfd closed {connection, POLLIN, 0}; // the client's close, or more of its bytes
            // Any readable event during the pause, a close or more bytes from the client, ends the
            // tail; with a pause of 0 no such check is made.
            if (::poll(&closed, 1, static_cast<int>(tail_->pause.count())) > 0)
                break;
        }
        int written = 0;
        // Retries only while the write timed out for want of room; if stopping_ is already set,
        // nothing is written and written stays 0, which also ends the tail.
        while (!stopping_ && (written = SSL_write(ssl, piece.data(), static_cast<int>(piece.size()))) <= 0
               && SSL_get_error(ssl, written) == SSL_ERROR_WANT_WRITE) {
        }
        if (written <= 0)
            break; // the client closed the connection
        tail_bytes_ += static_cast<std::uint64_t>(written);
    }
}

} // namespace torvane::test
