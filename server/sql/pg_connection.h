// One libpq connection to PostgreSQL on which every step is bounded in time:
// connecting, sending a command and waiting for all of its results. A server
// that stops answering (frozen, cut off by the network) costs at most the
// time-out, never a thread stuck in a blocking read. A lost connection is
// dropped and made again on a later call, no sooner than a backoff that
// doubles with each failed attempt, so a database that is down is asked
// a few times a second at most while every call in between fails at once.
// Connections to one database share their backoff: once one of them gets
// through, the others try again at once too.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

// Owns one result.
using PgResult = std::unique_ptr<pg_result, void (*)(pg_result*)>;

// Settings every connection of a store shares.
struct PgSettings {
    std::string uri;  // a libpq connection URI: postgresql://user:password@host:port/dbname?param=value
    std::chrono::milliseconds timeout{5000};    // for connecting, and for each command's round trip
    std::chrono::milliseconds firstRetry{250};  // backoff after the first failed attempt, doubling...
    std::chrono::milliseconds lastRetry{4000};  // ...up to this
};

// True when text names a PostgreSQL database rather than an SQLite file.
bool IsPostgresUri(std::string_view text);

// The URI without its password or parameters, for logs and messages.
std::string RedactPostgresUri(const std::string& uri);

// When the connections to one database may next try to connect, and why
// the last try failed. Any thread.
class PgBackoff {
public:
    using Clock = std::chrono::steady_clock;

    // False, with the last failure in error, while the backoff lasts.
    bool MayTry(std::string& error);
    void Failed(const std::string& error, const PgSettings& settings);
    void Succeeded();

private:
    std::mutex mutex;
    Clock::time_point nextAttempt{};
    std::chrono::milliseconds wait{0};
    std::string lastFailure;
};

// Not thread-safe: its owner serialises calls. Not copyable.
class PgConnection {
public:
    using Clock = std::chrono::steady_clock;
    // Runs on every new connection before it is used (session settings);
    // false with a message drops the connection.
    using Prepare = std::function<bool(PgConnection&, std::string& error)>;

    // backoff is shared with the other connections to the same database.
    PgConnection(PgSettings settings, Prepare prepare, std::shared_ptr<PgBackoff> backoff);
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    ~PgConnection();

    // Connected and prepared, connecting now when there is no connection and
    // the backoff has passed. False with a message otherwise.
    bool Ensure(std::string& error);

    // Connects at once, whatever the backoff (at start).
    bool Connect(std::string& error);

    void Disconnect();
    bool Connected() const { return connection != nullptr; }

    // Runs sql, which may hold several commands when params is empty, with
    // text parameters $1... (nullptr: NULL), and collects every result. False
    // with a message when a command fails, the connection breaks or the time
    // is up; in the last two cases the connection is dropped, and in all of
    // them an open transaction is rolled back or gone.
    bool Run(const std::string& sql, std::span<const char* const> params, std::vector<PgResult>& results,
             std::string& error);
    bool Run(const std::string& sql, std::string& error);

    // The first row's first column of a single command's result.
    bool Value(const std::string& sql, std::span<const char* const> params, std::string& value,
               std::string& error);

private:
    bool WaitFor(short events, Clock::time_point deadline, std::string& error);
    bool Collect(Clock::time_point deadline, std::vector<PgResult>& results, std::string& error);
    void Failed(std::string& error, std::string_view what);

    PgSettings settings;
    Prepare prepare;
    pg_conn* connection = nullptr;
    std::shared_ptr<PgBackoff> backoff;
};
