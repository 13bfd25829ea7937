/*
 * Serves the reset page and its POST over plain HTTP with Boost.Beast, one request per connection.
 * The server accepts connections up to a cap and hands each socket to a Connection, which reads
 * one request under size and time limits, checks the per-client and per-code rate limits, routes
 * it, writes one answer and closes. The shared alive_ flag lets callbacks that outlive the server
 * (pending accepts, reads and Redeem answers) find it gone and do nothing.
 */
#include "services/server/reset_page/reset_http_server.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>

#include "services/embedded/email_address.h"
#include "services/server/client_address.h"
#include "services/server/listen_on.h"
#include "services/server/reset_page/reset_page.h"
#include "services/server/reset_page/reset_requests.h"

namespace services::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Seconds on the steady clock as a double, the time base both rate limiters are given; it does not
// jump with the wall clock.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The policy for every answer except the page itself, which carries its own script and style
// hashes.
constexpr const char* kAnswerPolicy = "default-src 'none'; frame-ancestors 'none'";

}  // namespace

// One client connection: one request, one answer, then the connection closes.
class ResetHttpServer::Connection : public std::enable_shared_from_this<Connection> {
public:
    // The buffer is one kilobyte larger than the header limit, so a header at the limit still
    // fits; the count of connections rises here and falls in the destructor.
    Connection(ResetHttpServer& server, asio::ip::tcp::socket socket)
        : server_(server), alive_(server.alive_), stream_(std::move(socket)), buffer_(server.options_.maxHeaderBytes + 1024) {
        beast::error_code ec;
        const auto peer = stream_.socket().remote_endpoint(ec);
        if (!ec) peer_ = peer.address();
        ++server_.connections_;
    }
    ~Connection() {
        // Once the server is destroyed its counter is gone, so the count is lowered only while the
        // server is alive.
        if (!alive_.expired()) --server_.connections_;
    }

    void start() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.options_.maxHeaderBytes));
        parser_->body_limit(server_.options_.maxBodyBytes);
        // The whole request within the read time, however slowly it trickles in.
        stream_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(server_.options_.readSeconds)));
        // The handler holds a shared pointer to the connection, which keeps it alive until the
        // read finishes.
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->read(ec); });
    }

private:
    void read(beast::error_code ec) {
        if (alive_.expired()) return;
        // Too large: refused as soon as the size shows (a Content-Length over the limit is
        // refused before any of the body is read).
        if (ec == http::error::body_limit) return send(http::status::payload_too_large, "", "text/plain");
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return send(http::status::request_header_fields_too_large, "", "text/plain");
        // A timeout or a peer that left gets no answer, only a closed socket; every other parse
        // error gets a 400.
        if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
            ec == asio::error::connection_reset)
            return close();
        if (ec) return send(http::status::bad_request, "", "text/plain");
        route(parser_->get());
    }

    // The client as the WebSocket endpoint counts it: behind a trusted proxy, the address it
    // forwards; otherwise the TCP peer, whatever the request claims.
    std::string client(const http::request<http::string_body>& request) const {
        const auto forwarded = request.find("X-Forwarded-For");
        return clientAddress(normalAddress(peer_.to_string()),
                             forwarded == request.end() ? std::string_view() : std::string_view(forwarded->value()),
                             server_.options_.trustedProxies);
    }

    void route(const http::request<http::string_body>& request) {
        const double now = steadyNow();
        const std::string who = client(request);
        // The client's allowance is drawn before the path is checked, so a 404 or 405 counts
        // against it too.
        if (!server_.clientRequests_.allow(who, now)) return answer(tooManyRequestsAnswer());
        if (request.target() != "/reset") return send(http::status::not_found, "", "text/plain");
        const auto method = request.method();
        if (method == http::verb::get || method == http::verb::head) {
            const ResetPage& page = resetPage();
            // An empty page means it could not be built (see resetPage).
            if (page.html.empty()) return send(http::status::internal_server_error, "", "text/plain");
            // HEAD sends an empty body but passes the page's length, so the header still names it.
            return send(http::status::ok, method == http::verb::head ? "" : page.html, "text/html; charset=utf-8",
                        page.contentSecurityPolicy, method == http::verb::head ? page.html.size() : 0);
        }
        if (method != http::verb::post) return send(http::status::method_not_allowed, "", "text/plain");
        if (!isJsonContentType(request[http::field::content_type]))
            return send(http::status::unsupported_media_type, "", "text/plain");

        const auto form = parseResetForm(request.body());
        if (auto refused = checkResetForm(form)) return answer(*refused);
        // The per-code limit is checked only for a form that passed its checks, so malformed posts
        // never draw on a code's allowance.
        if (!server_.codePosts_.allow(form->code, now)) return answer(tooManyRequestsAnswer());
        // The password is trimmed as the page's script trims it, so both sides check the same
        // text; the answer comes back on the network thread and is dropped if the server is gone
        // by then.
        server_.redeem_(who, form->code, embedded::trimmed(form->password),
                        [self = shared_from_this()](std::optional<std::string> problem) {
                            if (!self->alive_.expired()) self->answer(redeemedAnswer(problem));
                        });
    }

    void answer(const ResetAnswer& answer) {
        send(static_cast<http::status>(answer.status), answer.body(), "application/json");
    }

    void send(http::status status, std::string body, const char* contentType, const std::string& policy = kAnswerPolicy,
              std::size_t headContentLength = 0) {
        // The response lives in a member because the async write reads it after send returns; 11
        // is HTTP/1.1.
        response_ = std::make_unique<http::response<http::string_body>>(status, 11);
        auto& r = *response_;
        r.set(http::field::content_type, contentType);
        r.set(http::field::cache_control, "no-store");
        r.set("Referrer-Policy", "no-referrer");
        r.set("X-Content-Type-Options", "nosniff");
        r.set("X-Frame-Options", "DENY");
        r.set("Content-Security-Policy", policy);
        if (status == http::status::method_not_allowed) r.set(http::field::allow, "GET, HEAD, POST");
        r.keep_alive(false);
        r.body() = std::move(body);
        r.prepare_payload();
        // prepare_payload set the length from the empty body; for HEAD this replaces it with the
        // page's length.
        if (headContentLength) r.content_length(headContentLength);
        // A fresh ten-second deadline for the write, replacing the read deadline.
        stream_.expires_after(std::chrono::seconds(10));
        // The connection is closed after the write, whether or not it succeeded.
        auto write = [self = shared_from_this()](beast::error_code, std::size_t) { self->close(); };
        if (headContentLength) {
            // A HEAD answer names the page's length and sends no body.
            serializer_ = std::make_unique<http::response_serializer<http::string_body>>(r);
            http::async_write_header(stream_, *serializer_, std::move(write));
        } else {
            http::async_write(stream_, r, std::move(write));
        }
    }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        stream_.close();
    }

    ResetHttpServer& server_;
    std::weak_ptr<bool> alive_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::unique_ptr<http::response<http::string_body>> response_;
    std::unique_ptr<http::response_serializer<http::string_body>> serializer_;
    asio::ip::address peer_;
};


// Each limiter gets its allowance and that allowance spread per second: 60 a minute gives 1, and 5
// an hour gives 5/3600, about 0.0014.
ResetHttpServer::ResetHttpServer(asio::io_context& io, ResetPageOptions options, Redeem redeem)
    : io_(io),
      options_(std::move(options)),
      redeem_(std::move(redeem)),
      acceptor_(io),
      clientRequests_(options_.requestsPerClientMinute, options_.requestsPerClientMinute / 60),
      codePosts_(options_.postsPerCodeHour, options_.postsPerCodeHour / 3600) {}

ResetHttpServer::~ResetHttpServer() {
    *alive_ = false;
    alive_.reset();
}

std::string ResetHttpServer::start() {
    if (auto problem = normaliseTrustedProxies(options_.trustedProxies); !problem.empty()) return problem;
    // Proxies are normalised before listening, so a bad entry fails start with nothing bound.
    if (auto problem = listenOn(acceptor_, "reset page", options_.address, options_.port); !problem.empty()) return problem;
    // Read back from the socket, so that port 0 reports the port actually chosen.
    port_ = acceptor_.local_endpoint().port();
    accept();
    return {};
}

void ResetHttpServer::accept() {
    acceptor_.async_accept([this, alive = std::weak_ptr<bool>(alive_)](beast::error_code ec, asio::ip::tcp::socket socket) {
        if (alive.expired()) return;
        // An accept error still leads to the next accept; at maxConnections the socket is dropped
        // here, which closes it.
        if (!ec) {
            // Beyond the limit a connection is closed at once, unread.
            if (connections_ < options_.maxConnections) std::make_shared<Connection>(*this, std::move(socket))->start();
        }
        if (acceptor_.is_open()) accept();
    });
}

}  // namespace services::server
