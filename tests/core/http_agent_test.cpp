/*
 * Runs the HTTP agent against local test servers and checks each status, header and body byte and
 * the exact error text it reports. The fixture registers every route on one TLS test server in
 * SetUp and starts it. Each test then builds an agent that trusts that server's CA, issues GETs,
 * and reads the bodies with read or read_up_to. Bodies come from pattern, so a lost or reordered
 * piece changes the bytes. The suites without the fixture use a plain HTTP server, or raw TLS
 * servers that send hand-written bytes, for refused schemes, malformed replies, endless trailers
 * and bytes past a body's end.
 */
#include "core/http_agent.hpp"
#include "support/plain_http_server.hpp"
#include "support/raw_tls_server.hpp"
#include "support/shared_line.hpp"
#include "support/tls_test_server.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace torvane {
namespace {

using namespace std::chrono_literals;

// Deterministic body bytes, so a reordered or lost piece shows.
std::string pattern(std::size_t size, std::size_t seed = 0)
{
    // Each byte is 'a' plus (i * 7 + seed + i / 4096) mod 26. The i / 4096 term adds one at every
    // 4 KiB boundary: with seed 0, byte 4095 is 'n' (13), byte 4096 is 'v' (20 + 1 = 21), where it
    // would be 'u' without that term.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + seed + i / 4096) % 26);
    return bytes;
}

// A loopback port nobody listens on: bound without listening, then let go.
int unused_port()
{
    // The address is zeroed, so its port is 0 and bind lets the system choose a free loopback
    // port; getsockname reads that port back. The socket never listens and is closed, so a
    // connection to the port is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The fixture's server_ serves every route registered below, and each test makes its own agent
// with agent().
class HttpAgentTest : public ::testing::Test {
protected:
    // All routes are added before server_.start(), so they exist from the first request.
    void SetUp() override
    {
        auto& routes = server_.routes();
        routes.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("olá", "text/plain"); });
        // /redirect/N answers 302 to /redirect/N-1 until N is 0, which answers "chegou". N is
        // therefore the number of redirects a client must follow: /redirect/5 takes five hops.
        routes.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            int left = std::stoi(req.matches[1]);
            if (left == 0)
                return res.set_content("chegou", "text/plain");
            res.status = 302;
            res.set_header("Location", "/redirect/" + std::to_string(left - 1));
        });
        // The Location is an absolute address built by localhost_url, a different origin from
        // url().
        routes.Get("/to-localhost", [this](const httplib::Request&, httplib::Response& res) {
            res.status = 301;
            res.set_header("Location", server_.localhost_url("/ok"));
        });
        // The answer is the header's count, then "|", then its value, so a User-Agent sent twice
        // shows up as "2|...".
        routes.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.get_header_value_count("User-Agent")) + "|" +
                                req.get_header_value("User-Agent"),
                            "text/plain");
        });
        // remote_port is the client's port, so two equal answers mean the same connection carried
        // both requests.
        routes.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
        // The value carries blanks and a tab at both ends to test trimming, and X-Repetido is set
        // twice to test which value a lookup returns.
        routes.Get("/headers", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Torvane-Teste", "  valor com espaços \t");
            res.set_header("X-Repetido", "primeiro");
            res.set_header("X-Repetido", "segundo");
            res.set_content("", "text/plain");
        });
        routes.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // The headers go out, the body never comes.
            res.set_content_provider(100, "application/octet-stream", [this](std::size_t, std::size_t, httplib::DataSink&) {
                server_.wait_for_stop(20s);
                return false;
            });
        });
        routes.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            // Connected, but the response does not come.
            server_.wait_for_stop(20s);
            res.set_content("tarde", "text/plain");
        });
        // The declared length is 1000 bytes. The provider writes 100 bytes at offset 0 and returns
        // false at offset 100.
        routes.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "application/octet-stream", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset > 0)
                    return false; // closes the connection 900 bytes short
                std::string part = pattern(100);
                sink.write(part.data(), part.size());
                return true;
            });
        });
        routes.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            // An odd size, 3 MiB plus 17 bytes, so the last chunk does not end on a round
            // boundary.
            auto body = std::make_shared<std::string>(pattern(3 * 1024 * 1024 + 17));
            res.set_chunked_content_provider("application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
                // Chunks of changing sizes, from one byte to about 100 KiB.
                std::size_t size = std::min(body->size() - offset, 1 + (offset * 31) % 100000);
                sink.write(body->data() + offset, size);
                // done is called only once the last byte has been written.
                if (offset + size == body->size())
                    sink.done();
                return true;
            });
        });
        // One 5000-byte chunk is sent, then false ends the provider without a last chunk.
        routes.Get("/chunked-cut", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
                if (offset > 0)
                    return false; // no last chunk: the connection closes
                std::string part = pattern(5000);
                sink.write(part.data(), part.size());
                return true;
            });
        });
        routes.Get(R"(/paced/(\d+)/(\d+)/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            // /paced/<size>/<piece>/<ms>: a body of that size in pieces of that many bytes, one
            // every so many milliseconds.
            std::size_t size = std::stoul(req.matches[1]);
            // Example: /paced/40/1/300 sends 40 one-byte pieces, the first at once and each later
            // one after a 300 ms wait, about 11.7 s in all.
            std::size_t piece = std::stoul(req.matches[2]);
            auto pause = std::chrono::milliseconds(std::stoul(req.matches[3]));
            auto body = std::make_shared<std::string>(pattern(size));
            res.set_content_provider(size, "application/octet-stream",
                                     [this, body, piece, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0)
                                             server_.wait_for_stop(pause);
                                         // The last piece is shorter when the size is not a
                                         // multiple of the piece size. /paced/24000/400/100
                                         // divides evenly: 60 pieces.
                                         std::size_t n = std::min(piece, body->size() - offset);
                                         // sink.write's result is returned, so a failed write ends
                                         // the provider.
                                         return sink.write(body->data() + offset, n);
                                     });
        });
        // /shared/<size> and /lone/<size>: a body of that size sent through a line that all
        // requests of the route share, 8,400 or 900 bytes a second in all.
        routes.Get(R"(/(shared|lone)/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            // The first capture picks the line. Twelve /shared/4200 transfers split 8,400 bytes a
            // second, 700 each, and take six seconds.
            auto body = std::make_shared<const std::string>(pattern(std::stoul(req.matches[2])));
            test::SharedLine& line = req.matches[1] == "shared" ? shared_line_ : lone_line_;
            res.set_content_provider(body->size(), "application/octet-stream", line.provider(body));
        });
        routes.Get(R"(/big/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // The seed sets both the size and the letters: seed 0 gives 200,000 bytes and seed 39
            // gives 239,000, each with a body of its own.
            std::size_t seed = std::stoul(req.matches[1]);
            res.set_content(pattern(200000 + seed * 1000, seed), "application/octet-stream");
        });
        server_.start();
    }

    HttpAgent agent(int read_seconds = 10)
    {
        // The second argument is the read time-out in seconds; the server's CA PEM lets its test
        // certificate verify.
        auto made = http_agent(10, read_seconds, server_.ca_pem());
        if (!made)
            ADD_FAILURE() << made.error();
        return std::move(made).value();
    }

    // The whole body of a GET, or the error text of the request or of the body.
    static std::string fetch(const HttpAgent& agent, const std::string& url)
    {
        // Errors come back as "erro: " plus the text, so callers compare one string. The 64 MiB
        // limit is above every body served here.
        auto response = agent.get(url);
        if (!response)
            return "erro: " + response.error().text;
        auto body = response->read_up_to(64 * 1024 * 1024);
        return body ? *body : "erro: " + body.error();
    }

    // Declared before server_, so server_ is destroyed first and its handlers never outlive the
    // lines they reference.
    test::SharedLine shared_line_ {8400};
    test::SharedLine lone_line_ {900};
    test::TlsTestServer server_;
};

TEST_F(HttpAgentTest, ReadsABodyWithItsStatusAndAddress)
{
    auto response = agent().get(server_.url("/ok"));
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->status(), 200);
    EXPECT_EQ(response->url(), server_.url("/ok"));
    EXPECT_EQ(response->header("content-type"), "text/plain");
    auto body = response->read_up_to(1000);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, "olá");
    // The end stays the end.
    char byte;
    // Another read after the body's end returns 0 bytes, not an error.
    EXPECT_EQ(response->read(std::span(&byte, 1)), 0u);
}

// /nada has no route, so the server answers 404. The error text is the address, then ": status
// code 404".
TEST_F(HttpAgentTest, StatusFromFourHundredOnIsAnErrorWithTheCode)
{
    auto response = agent().get(server_.url("/nada"));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpError::Kind::Status);
    EXPECT_EQ(response.error().status, 404);
    EXPECT_EQ(response.error().text, server_.url("/nada") + ": status code 404");
}

// Five redirects are followed; the sixth fails as a transport error whose text names "Too Many
// Redirects".
TEST_F(HttpAgentTest, FollowsFiveRedirectsAndFailsOnTheSixth)
{
    HttpAgent a = agent();
    auto five = a.get(server_.url("/redirect/5"));
    ASSERT_TRUE(five) << five.error().text;
    EXPECT_EQ(five->url(), server_.url("/redirect/0"));
    EXPECT_EQ(five->read_up_to(100).value_or("?"), "chegou");

    auto six = a.get(server_.url("/redirect/6"));
    ASSERT_FALSE(six);
    EXPECT_EQ(six.error().kind, HttpError::Kind::Transport);
    EXPECT_NE(six.error().text.find("Too Many Redirects"), std::string::npos) << six.error().text;

    // A redirect to another origin is followed too.
    auto moved = a.get(server_.url("/to-localhost"));
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_EQ(moved->url(), server_.localhost_url("/ok"));
    EXPECT_EQ(moved->read_up_to(100).value_or("?"), "olá");
}

// The count prefix checks that the agent sends exactly one User-Agent, on a new connection and on
// a reused one.
TEST_F(HttpAgentTest, EveryRequestCarriesTheLauncherAgentOnce)
{
    HttpAgent a = agent();
    EXPECT_EQ(fetch(a, server_.url("/agent")), "1|TorvaneLauncher/2.1");
    // Again on the reused connection.
    EXPECT_EQ(fetch(a, server_.url("/agent")), "1|TorvaneLauncher/2.1");
}

TEST_F(HttpAgentTest, HeadersAreFoundByNameWithTrimmedValues)
{
    auto response = agent().get(server_.url("/headers"));
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->header("x-torvane-teste"), "valor com espaços");
    EXPECT_EQ(response->header("X-TORVANE-TESTE"), "valor com espaços");
    EXPECT_EQ(response->header("X-Repetido"), "primeiro");
    EXPECT_EQ(response->header("X-Ausente"), std::nullopt);
    // set_content("") gives a Content-Length of 0, and the agent reports it as text.
    EXPECT_EQ(response->header("Content-Length"), "0");
}

TEST_F(HttpAgentTest, ABodyThatStallsFailsAfterTheReadTimeOut)
{
    // With a 1 s read time-out, the headers arrive but the 100-byte body never does.
    auto response = agent(1).get(server_.url("/stall"));
    ASSERT_TRUE(response) << response.error().text; // the headers came
    char buffer[100];
    auto read = response->read(buffer);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "timed out reading response");
    // Later reads repeat the failure instead of waiting again.
    auto again = response->read(buffer);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "timed out reading response");
}

TEST_F(HttpAgentTest, ABodyThatDripsFailsOnceAReadTimeOutHasPassedBelowTheLeastRate)
{
    // Every byte comes well within the 2 s read time-out, but far below 1,024 bytes a second: the
    // whole body would take 12 s.
    const auto start = std::chrono::steady_clock::now();
    // Forty bytes, one every 300 ms: about 3.3 bytes a second.
    auto response = agent(2).get(server_.url("/paced/40/1/300"));
    ASSERT_TRUE(response) << response.error().text;
    auto body = response->read_up_to(1000);
    ASSERT_FALSE(body) << body->size() << " bytes read";
    EXPECT_EQ(body.error(), "timed out reading response");
    // Not before a whole read time-out of waiting.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(HttpAgentTest, ASlowBodyAboveTheLeastRateIsReadWhole)
{
    // 4,000 bytes a second for six seconds, three read time-outs long.
    auto response = agent(2).get(server_.url("/paced/24000/400/100"));
    ASSERT_TRUE(response) << response.error().text;
    auto body = response->read_up_to(100000);
    ASSERT_TRUE(body) << body.error();
    EXPECT_TRUE(*body == pattern(24000));
}

// Checks that the least rate is measured over all of one agent's transfers together, not per
// transfer. Twelve transfers of 700 bytes a second each still complete, while one 900 bytes a
// second transfer alone times out.
TEST_F(HttpAgentTest, TheLeastRateHoldsForWhatTheAgentsTransfersReceiveTogether)
{
    struct Transfer {
        std::string path;
        std::size_t size;   // of the body served
        std::string result; // "inteiro" for the whole body, else the error
    };
    struct Case {
        const char* name;
        std::vector<Transfer> transfers; // at once, each on a thread of its own
    };
    const std::string timed_out = "erro: timed out reading response";
    const Case cases[] = {
        // 700 bytes a second each, below the least rate, for six seconds: three read time-outs.
        {"twelve transfers sharing 8,400 bytes a second", std::vector<Transfer>(12, {"/shared/4200", 4200, "inteiro"})},
        {"one transfer alone at 900 bytes a second", {{"/lone/5400", 5400, timed_out}}},
        // The other transfer fills the line for a second; then the drip is alone.
        {"a drip beside a transfer that ends", {{"/paced/40/1/300", 40, timed_out}, {"/shared/8400", 8400, "inteiro"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAgent a = agent(2);
        std::vector<std::string> results(c.transfers.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < c.transfers.size(); ++i)
            threads.emplace_back([&, i] {
                std::string body = fetch(a, server_.url(c.transfers[i].path));
                // A body is either an error, kept as it is, or compared with the pattern it was
                // served from.
                results[i] = body.starts_with("erro: ") ? body : body == pattern(c.transfers[i].size) ? "inteiro" : "outro corpo";
            });
        for (auto& thread : threads)
            thread.join();
        for (std::size_t i = 0; i < c.transfers.size(); ++i)
            EXPECT_EQ(results[i], c.transfers[i].result) << c.transfers[i].path;
    }
}

TEST_F(HttpAgentTest, AResponseThatDoesNotComeFailsAfterTheReadTimeOut)
{
    auto response = agent(1).get(server_.url("/silent"));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpError::Kind::Transport);
    // No status line ever comes, so the failure is a transport error during the request, not a
    // body-read error.
    EXPECT_EQ(response.error().text, server_.url("/silent") + ": Network Error: timed out reading response");
}

TEST_F(HttpAgentTest, ABodyCutShortReportsTheEarlyClose)
{
    HttpAgent a = agent();
    for (const char* path : {"/cut", "/chunked-cut"}) {
        auto response = a.get(server_.url(path));
        ASSERT_TRUE(response) << response.error().text;
        std::string received;
        char buffer[4096];
        Result<std::size_t> read;
        // The loop stops on the first error or on a zero-byte read; a cut body must end with the
        // error.
        while ((read = response->read(buffer)) && *read > 0)
            received.append(buffer, *read);
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.error(), "response body closed before all bytes were read") << path;
        // What came before the close was delivered in order.
        EXPECT_EQ(received, pattern(received.size())) << path;
    }
}

TEST_F(HttpAgentTest, AChunkedBodyIsReadWhole)
{
    HttpAgent a = agent();
    auto response = a.get(server_.url("/chunked"));
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->header("Transfer-Encoding"), "chunked");
    // Small reads let the received bytes pile up, so the transfer pauses and resumes on the way.
    std::string received;
    char buffer[1000];
    for (;;) {
        auto read = response->read(buffer);
        ASSERT_TRUE(read) << read.error();
        if (*read == 0)
            break;
        received.append(buffer, *read);
    }
    EXPECT_EQ(received.size(), 3u * 1024 * 1024 + 17);
    EXPECT_TRUE(received == pattern(3 * 1024 * 1024 + 17));
}

TEST_F(HttpAgentTest, ReadUpToStopsAtTheLimit)
{
    auto response = agent().get(server_.url("/big/0"));
    ASSERT_TRUE(response);
    // 70,000 of the 200,000 bytes come first, and the second call returns the other 130,000 in
    // order.
    auto start = response->read_up_to(70000);
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, pattern(200000).substr(0, 70000));
    auto rest = response->read_up_to(1000000);
    ASSERT_TRUE(rest);
    EXPECT_EQ(*start + *rest, pattern(200000));
}

TEST_F(HttpAgentTest, AConnectionIsReusedAfterABodyEnds)
{
    HttpAgent a = agent();
    std::string first = fetch(a, server_.url("/port"));
    std::string second = fetch(a, server_.url("/port"));
    EXPECT_EQ(first, second); // the same client port: the same connection

    // A response dropped before its end does not hand back its connection.
    {
        // The response goes out of scope with most of its 201,000 bytes unread. The next fetch
        // must still succeed on some connection.
        auto unread = a.get(server_.url("/big/1"));
        ASSERT_TRUE(unread);
    }
    auto third = fetch(a, server_.url("/port"));
    EXPECT_FALSE(third.starts_with("erro")) << third;
}

TEST_F(HttpAgentTest, TwelveThreadsShareOneAgent)
{
    HttpAgent a = agent();
    std::atomic<int> wrong = 0;
    std::mutex failures_mutex;
    std::set<std::string> failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                // Seeds wrap at 40: thread 11's last request uses (88 + 7) % 40 = 15. The 96
                // fetches cover 40 bodies, so threads fetch the same routes at the same time.
                int seed = (t * 8 + i) % 40;
                std::string body = fetch(a, server_.url("/big/" + std::to_string(seed)));
                if (body != pattern(200000 + seed * 1000, seed)) {
                    ++wrong;
                    std::lock_guard lock(failures_mutex);
                    failures.insert(body.substr(0, 200));
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0) << (failures.empty() ? "" : *failures.begin());
}

TEST_F(HttpAgentTest, TransportErrorsNameTheAddressAndTheKind)
{
    HttpAgent a = agent();
    // A refused port yields "Connection Failed" rather than a time-out.
    int closed_port = unused_port();
    struct Case {
        std::string url;
        std::string expected_start;
    };
    const Case cases[] = {
        {"isto não é um endereço", "isto não é um endereço: Bad URL"},
        {"ftp://127.0.0.1/arquivo", "ftp://127.0.0.1/arquivo: Unknown Scheme"},
        {"https://127.0.0.1:" + std::to_string(closed_port) + "/",
         "https://127.0.0.1:" + std::to_string(closed_port) + "/: Connection Failed"},
    };
    for (const Case& c : cases) {
        auto response = a.get(c.url);
        ASSERT_FALSE(response) << c.url;
        EXPECT_EQ(response.error().kind, HttpError::Kind::Transport);
        EXPECT_EQ(response.error().status, 0);
        EXPECT_TRUE(response.error().text.starts_with(c.expected_start)) << response.error().text;
    }
}

TEST(HttpAgentHttpsOnly, PlainHttpIsNeverRequestedFirstOrAfterARedirect)
{
    test::PlainHttpServer plain;
    plain.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("às claras", "text/plain"); });
    plain.start();
    test::TlsTestServer tls;
    auto redirect = [&](const char* path, std::string location) {
        tls.routes().Get(path, [location](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", location);
        });
    };
    const std::string plain_ok = plain.url("/ok");
    redirect("/to-plain", plain_ok);
    // "HTTP" replaces the first four letters, "http", so only the scheme's case changes.
    redirect("/to-plain-upper-case", "HTTP" + plain_ok.substr(4));
    // /hop redirects to /to-plain, which redirects to http: the plain address is reached on the
    // second hop.
    redirect("/hop", "/to-plain");
    redirect("/to-tls", "/ok");
    tls.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("cifrado", "text/plain"); });
    tls.start();
    auto agent = http_agent(10, 10, tls.ca_pem());
    ASSERT_TRUE(agent) << agent.error();

    struct Case {
        const char* name;
        std::string url;
        std::string refused; // the plain address named by the error
    };
    const Case cases[] = {
        {"a redirect to http", tls.url("/to-plain"), plain_ok},
        {"a redirect with an upper-case scheme", tls.url("/to-plain-upper-case"), plain_ok},
        {"a second hop to http", tls.url("/hop"), plain_ok},
        {"a plain first address", plain_ok, plain_ok},
        {"a plain first address in upper case", "HTTP" + plain_ok.substr(4), "HTTP" + plain_ok.substr(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = agent->get(c.url);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, HttpError::Kind::Transport);
        EXPECT_EQ(response.error().text, c.refused + ": Insecure request attempted with https_only set");
    }
    // The plain server counted no request, so every refusal came before any connection to it.
    EXPECT_EQ(plain.requests(), 0);

    // A redirect that stays on https is followed as before.
    auto followed = agent->get(tls.url("/to-tls"));
    ASSERT_TRUE(followed) << followed.error().text;
    EXPECT_EQ(followed->read_up_to(100), "cifrado");
}

TEST(HttpAgentReplies, RepliesWithoutAStatusLineAreBadStatus)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string kind;
    };
    const Case cases[] = {
        {"no status line", "garbage\r\n\r\n", "Bad Status"},
        {"a status line of another protocol", "SSH-2.0-OpenSSH_9.2\r\n\r\n", "Bad Status"},
        {"a status without digits", "HTTP/1.1 abc OK\r\nContent-Length: 0\r\n\r\n", "Bad Status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RawTlsReplyServer server(c.reply);
        auto agent = http_agent(10, 10, server.ca_pem());
        ASSERT_TRUE(agent) << agent.error();
        auto response = agent->get(server.url("/x"));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, HttpError::Kind::Transport);
        // Only the start is compared: the server's address, then the kind of failure.
        EXPECT_TRUE(response.error().text.starts_with(server.url("/x") + ": " + c.kind)) << response.error().text;
    }
}

TEST(HttpAgentReplies, TrailersWithoutEndAfterAWholeBodyEndTheTransfer)
{
    // The chunked body ends with the zero chunk but no empty line after it, so the tail that
    // follows is read as trailers.
    const std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n";
    // 11 + 87 + 2 = 100 bytes a line, and 160 lines make 16,000 bytes per send.
    const std::string line = "X-Trailer: " + std::string(87, 't') + "\r\n"; // 100 bytes
    std::string lines;
    for (int i = 0; i < 160; ++i)
        lines += line;
    // 300 KiB, which is 307,200 bytes, the bound named in the first case's error.
    constexpr std::uint64_t header_bound = 300 * 1024;
    struct Case {
        const char* name;
        test::RawTlsReplyServer::EndlessTail tail;
        std::string error;
    };
    const Case cases[] = {
        // Far more than the bound on headers and trailers, as fast as the client takes them.
        {"at full speed", {lines, 0ms, 64 * 1024 * 1024}, "response headers and trailers larger than 307200 bytes"},
        // 4,000 bytes a second, above the least rate, for ten seconds: trailers are no progress.
        {"slowly", {line, 25ms, 40'000}, "timed out reading response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RawTlsReplyServer server({reply}, c.tail);
        {
            // A 1 s read time-out, so ten seconds of trailers are ten time-outs.
            auto agent = http_agent(10, 1, server.ca_pem());
            ASSERT_TRUE(agent) << agent.error();
            auto response = agent->get(server.url("/current.pmx"));
            ASSERT_TRUE(response) << response.error().text;
            auto body = response->read_up_to(1000);
            ASSERT_FALSE(body) << *body;
            EXPECT_EQ(body.error(), c.error);
        }
        // The client gave up while the server still had trailers to send: it never took them all.
        // At full speed it took more than the bound (the bound ended it); slowly, less (the time-out did).
        EXPECT_LT(server.tail_bytes(), c.tail.most_bytes);
        if (c.tail.pause == 0ms)
            EXPECT_GT(server.tail_bytes(), header_bound);
        else
            EXPECT_LT(server.tail_bytes(), header_bound);
    }
}

TEST(HttpAgentReplies, BytesPastTheEndOfABodyKeepItsConnectionOutOfThePool)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string held_back;
    };
    const Case cases[] = {
        {"extra bytes in a record of their own", {head + "hello", "EXTRA"}},
        {"extra bytes in the body's record", {head + "helloEXTRA"}},
        {"a whole second answer nobody asked for", {head + "hello", head + "extra"}},
        {"bytes after the last chunk", {chunked_head + "5\r\nhello\r\n0\r\n\r\n", "EXTRA"}},
        // Sent so late that they come after the next request: that request goes again.
        {"extra bytes that come after the next request", {head + "hello"}, "EXTRA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // KeepOpen leaves the connection open after the pieces, and held_back holds bytes the
        // server sends later.
        test::RawTlsReplyServer server(c.pieces, test::RawTlsReplyServer::Connection::KeepOpen, c.held_back);
        auto agent = http_agent(10, 10, server.ca_pem());
        ASSERT_TRUE(agent) << agent.error();
        auto fetch = [&](const std::string& url) -> std::string {
            auto response = agent->get(url);
            if (!response)
                return "erro: " + response.error().text;
            auto body = response->read_up_to(1000);
            return body ? *body : "erro: " + body.error();
        };
        for (int request = 0; request < 3; ++request) {
            // Every byte of the replies so far has reached the client's socket before the next request.
            for (int i = 0; i < 5000 && server.replies() < request; ++i)
                std::this_thread::sleep_for(1ms);
            // Each of the three requests must get "hello", the body the case declares, and never
            // the extra bytes.
            EXPECT_EQ(fetch(server.url("/" + std::to_string(request))), "hello") << request;
        }
    }
}

TEST_F(HttpAgentTest, AServerOutsideTheTrustedRootsIsRefused)
{
    // Without the test CA the server's certificate is not trusted.
    auto plain = http_agent(10, 10, "");
    ASSERT_TRUE(plain) << plain.error();
    auto response = plain->get(server_.url("/ok"));
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().text.starts_with(server_.url("/ok") + ": Connection Failed")) << response.error().text;

    // A CA of its own, not the server's: refused as well.
    auto other = http_agent(10, 10, test::make_test_certificates().ca_pem);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->get(server_.url("/ok")));
}

} // namespace
} // namespace torvane
