// A real PostgreSQL 15 server for the store's tests: made with initdb in a
// temporary folder, run as an unprivileged user (nobody when the tests run
// as root), listening only on a Unix socket in that folder. One server per
// test process, started at the first use and stopped when the process ends;
// each test gets a fresh database. The test user logs in without a
// password; every other user with one (scram-sha-256).
#pragma once

#include <string>

class TestPostgres {
public:
    // Whether initdb and pg_ctl are there to start one.
    static bool Installed();
    static TestPostgres& Get();
    ~TestPostgres();

    // The URI of a new, empty database. With an owner, the database is
    // that user's, made here to log in with password only; the URI names
    // neither and gives the database's name alone (no "postgresql://").
    std::string NewDatabase();
    std::string NewDatabase(const std::string& owner, const std::string& password);
    // The folder of the server's Unix socket.
    const std::string& SocketFolder() const { return FDir; }
    // Stops the server at once, as a crash would (no clean shut-down).
    void Kill();
    void Start();

private:
    TestPostgres();
    void Run(const std::string& command, bool asServerUser = true);
    void AsAdmin(const std::string& sql);

    std::string FDir, FBin, FAs;
    int FDatabases = 0;
    bool FRunning = false;
};
