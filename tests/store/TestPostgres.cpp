#include "TestPostgres.h"

#include <cstdlib>
#include <fstream>
#include <libpq-fe.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

std::string FindBin() {
    for (const char* dir : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin"}) {
        const std::string bin(dir);
        if (::access((bin + "/initdb").c_str(), X_OK) == 0 &&
            ::access((bin + "/pg_ctl").c_str(), X_OK) == 0 &&
            ::access((bin + "/postgres").c_str(), X_OK) == 0)
            return bin;
    }
    return {};
}

} // namespace

bool TestPostgres::Installed() {
    return !FindBin().empty();
}

TestPostgres& TestPostgres::Get() {
    static std::unique_ptr<TestPostgres> server(new TestPostgres());
    return *server;
}

TestPostgres::TestPostgres() : FBin(FindBin()) {
    if (FBin.empty())
        throw std::runtime_error("PostgreSQL's initdb is missing (Debian package postgresql-15)");
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvix-pg-XXXXXX";
    if (!::mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
    FDir = dir;
    // The server refuses to run as root: it runs as nobody, who owns its folder.
    if (::geteuid() == 0) {
        if (::chown(FDir.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown failed");
        FAs = "setpriv --reuid=65534 --regid=65534 --clear-groups -- ";
    }
    ::chmod(FDir.c_str(), 0755);
    Run(FBin + "/initdb -D " + FDir + "/data -A trust -U quorvix --no-sync -E UTF8 --no-locale");
    std::ofstream(FDir + "/data/pg_hba.conf") << "local all quorvix trust\n"
                                                 "local all all scram-sha-256\n";
    Start();
}

TestPostgres::~TestPostgres() {
    if (FRunning) Run(FBin + "/pg_ctl -D " + FDir + "/data -m immediate -w stop");
    std::system(("rm -rf " + FDir).c_str());
}

void TestPostgres::Run(const std::string& command, bool asServerUser) {
    const std::string line =
        (asServerUser ? FAs : std::string()) + command + " >>" + FDir + "/commands.log 2>&1";
    if (std::system(line.c_str()) != 0)
        throw std::runtime_error("failed: " + command + " (see " + FDir + "/commands.log)");
}

void TestPostgres::Start() {
    Run(FBin + "/pg_ctl -D " + FDir + "/data -l " + FDir + "/server.log -w -o \"-k " + FDir +
        " -c listen_addresses='' -c fsync=off"
        " -c max_connections=60\" start");
    FRunning = true;
}

void TestPostgres::Kill() {
    Run(FBin + "/pg_ctl -D " + FDir + "/data -m immediate -w stop");
    FRunning = false;
}

void TestPostgres::AsAdmin(const std::string& sql) {
    const std::string base = "postgresql:///postgres?host=" + FDir + "&user=quorvix";
    PGconn* c = PQconnectdb(base.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string why = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(sql + ": " + why);
}

std::string TestPostgres::NewDatabase() {
    const std::string name = "t" + std::to_string(++FDatabases);
    AsAdmin("CREATE DATABASE " + name);
    return "postgresql:///" + name + "?host=" + FDir + "&user=quorvix";
}

std::string TestPostgres::NewDatabase(const std::string& owner, const std::string& password) {
    const std::string name = "t" + std::to_string(++FDatabases);
    AsAdmin("CREATE ROLE " + owner + " LOGIN PASSWORD '" + password + "'");
    AsAdmin("CREATE DATABASE " + name + " OWNER " + owner);
    return name;
}
