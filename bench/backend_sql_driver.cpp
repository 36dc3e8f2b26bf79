// Times the backend's map, search and export procedures on the demo seed
// (200,000 businesses), called as a seller of the Athens team the way the
// REST layer calls them: one transaction per call, the caller's role and
// claims set, the arguments bound as parameters.
//
//   backend_sql_driver DIR [RUNS]
//
// DIR holds a private PostgreSQL; it is created, migrated and seeded on first
// use (about 20 s) and kept for later runs. The server is stopped at the end.

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

const char *const seller = R"({"sub": "a0000000-0000-4000-8000-000000000002", "role": "authenticated", "aal": "aal1"})";

int run(const std::string &command)
{
    return std::system(command.c_str());
}

// Runs one statement; exits on failure. Returns the number of rows.
int exec(PGconn *connection, const char *sql, const std::vector<std::string> &params = {})
{
    std::vector<const char *> values;
    for (const std::string &param : params)
        values.push_back(param.c_str());
    PGresult *result = PQexecParams(connection, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "%s\n%s", sql, PQerrorMessage(connection));
        std::exit(1);
    }
    const int rows = PQntuples(result);
    PQclear(result);
    return rows;
}

struct Figures
{
    double median;
    double p95;
    int rows;
};

// Times `call` inside a transaction as the seller, after three warm-up calls.
Figures measure(PGconn *connection, int runs, const std::function<int()> &call)
{
    std::vector<double> millis;
    int rows = 0;
    for (int i = -3; i < runs; ++i) {
        exec(connection, "begin");
        exec(connection, "select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
             {seller});
        const auto start = std::chrono::steady_clock::now();
        rows = call();
        const auto end = std::chrono::steady_clock::now();
        exec(connection, "commit");
        if (i >= 0)
            millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(millis.begin(), millis.end());
    return {millis[millis.size() / 2], millis[std::min(millis.size() - 1, millis.size() * 95 / 100)], rows};
}

void report(const char *what, const Figures &figures, double goal)
{
    std::printf("%-58s median %8.2f ms   p95 %8.2f ms   rows %6d   goal < %g ms\n", what, figures.median, figures.p95,
                figures.rows, goal);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [RUNS]\n", argv[0]);
        return 2;
    }
    // Absolute: libpq takes a host that does not begin with a slash for a host name.
    const std::string dir = std::filesystem::absolute(argv[1]).lexically_normal().string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    const std::string script = std::string("bash ") + TESSARO_LOCAL_PG;
    if (run(script + " start '" + dir + "'") != 0)
        return 1;
    const std::string seeded = dir + "/seeded";
    if (std::FILE *mark = std::fopen(seeded.c_str(), "r")) {
        std::fclose(mark);
    } else if (run(script + " migrate '" + dir + "'") != 0 || run(script + " seed '" + dir + "' 200000") != 0
               || run("touch '" + seeded + "'") != 0) {
        return 1;
    }

    const std::string conninfo = "host=" + dir + " port=5432 user=postgres dbname=postgres";
    PGconn *connection = PQconnectdb(conninfo.c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(connection));
        return 1;
    }

    const char *pins = "select * from public.business_pins($1, $2, $3, $4, p_limit => 3000)";
    report("business_pins, Larisa town box",
           measure(connection, runs, [&] { return exec(connection, pins, {"39.62", "22.39", "39.66", "22.45"}); }), 20);
    report("business_pins, central Athens box (3000 cap)",
           measure(connection, runs, [&] { return exec(connection, pins, {"37.97", "23.71", "38.00", "23.75"}); }), 20);
    report("business_clusters, whole country, zoom 7",
           measure(connection, runs, [&] {
               return exec(connection, "select * from public.business_clusters($1, $2, $3, $4, $5)",
                           {"34.0", "19.0", "42.0", "30.0", "7"});
           }),
           50);
    report("search_businesses, name prefix",
           measure(connection, runs, [&] {
               return exec(connection, "select * from public.search_businesses($1, 12)", {"Καφετέρια Αύ"});
           }),
           10);
    report("export_businesses, 50,000 rows in pages of 5,000",
           measure(connection, std::max(1, runs / 10), [&] {
               int rows = 0;
               for (int offset = 0; offset < 50000; offset += 5000)
                   rows += exec(connection, "select * from public.export_businesses() order by id offset $1 limit 5000",
                                {std::to_string(offset)});
               return rows;
           }),
           2000);

    PQfinish(connection);
    return run(script + " stop '" + dir + "'") == 0 ? 0 : 1;
}
