// A PostgreSQL server of the test's own, from Debian's server packages
// (/usr/lib/postgresql/<version>/bin, the highest version there): a cluster
// in a temporary folder, reached only through a Unix socket in that folder
// (no TCP: listen_addresses is empty) with trust authentication, and one
// database in it.
//
// initdb and postgres refuse to run as root. As root (CI), they run as the
// existing unprivileged user `nobody` (no user is created), through
// util-linux's setpriv (`setpriv --reuid=<uid> --regid=<gid> --clear-groups
// --`), and the temporary folder is chowned to that user with mode 0700.
// The tests connect as root to the socket there; trust authentication lets
// them in as the cluster's superuser kPostgresUser. Not as root, the
// programs run as the test's own user.
//
// Thread: the thread that made the server only.
#pragma once

#include <string>
#include <vector>

namespace quelb::testing {

inline constexpr char kPostgresUser[] = "quelb";
inline constexpr char kPostgresDatabase[] = "quelb_test";
// The longest initdb, start, stop or createdb may take.
inline constexpr int kPostgresCommandTimeoutS = 60;

class PostgresServer {
public:
    // Makes the cluster, starts the server and creates the database. Check
    // Missing() (skip the test) and then Error() (fail it).
    PostgresServer();
    // Stops the server at once (pg_ctl stop -m immediate) and removes the
    // folder.
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Why no server can be made here (no server binaries; as root, no
    // setpriv or no user nobody), as a skip message; "" when one can.
    const std::string& Missing() const { return missing_; }
    // What failed in the last step (the command and its output); "" when
    // every step worked.
    const std::string& Error() const { return error_; }

    // postgresql:///quelb_test?host=<socket folder>&user=quelb
    const std::string& Url() const { return url_; }
    const std::string& SocketDirectory() const { return folder_; }

    // Stops the server (pg_ctl stop -m fast: the open connections are ended
    // by the server) and starts it again on the same socket and data. True
    // when it worked; else Error() tells.
    bool Stop();
    bool Start();

private:
    // Runs argv (as the server's user when `asServerUser`); false with
    // error_ set when it cannot start or ends with other than 0.
    bool Run(std::vector<std::string> argv, bool asServerUser);

    std::string missing_;
    std::string error_;
    std::string bin_;
    std::string folder_;
    std::string url_;
    std::vector<std::string> asUser_;  // the setpriv prefix, empty when not root
    bool running_ = false;
};

}  // namespace quelb::testing
