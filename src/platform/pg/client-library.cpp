// libpq opened at the first connection, and the forwarders of the libpq functions the driver calls.

#include "platform/pg/client-library.hpp"

#ifdef CORVANTIS_PG_CLIENT_AT_RUN_TIME

#include <libpq-fe.h>

#include "common/dynamic-library.hpp"

namespace corvantis::platform::pg {
namespace {

// Every function of libpq that the driver's archive calls. The archive's calls resolve to the
// functions of the same names defined below, which forward to the library through this table. A
// driver that calls one more leaves it undefined, and the program no longer links: add it here.
// clang-format off
#define CORVANTIS_PQ_FUNCTIONS(X) \
  X(PQbackendPID) X(PQcancel) X(PQclear) X(PQclientEncoding) X(PQcmdStatus) X(PQcmdTuples) \
  X(PQconnectPoll) X(PQconnectStart) X(PQconnectdb) X(PQconsumeInput) X(PQdb) X(PQencryptPassword) \
  X(PQendcopy) X(PQerrorMessage) X(PQescapeByteaConn) X(PQescapeIdentifier) X(PQescapeStringConn) \
  X(PQexec) X(PQexecParams) X(PQexecPrepared) X(PQfinish) X(PQfname) X(PQfnumber) X(PQfreeCancel) \
  X(PQfreemem) X(PQftable) X(PQftablecol) X(PQftype) X(PQgetCancel) X(PQgetCopyData) X(PQgetResult) \
  X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQhost) X(PQisBusy) X(PQisthreadsafe) X(PQnfields) \
  X(PQnotifies) X(PQntuples) X(PQoidValue) X(PQport) X(PQprepare) X(PQprotocolVersion) \
  X(PQputCopyData) X(PQputCopyEnd) X(PQreset) X(PQresultErrorField) X(PQresultErrorMessage) \
  X(PQresultStatus) X(PQsendQuery) X(PQserverVersion) X(PQsetClientEncoding) X(PQsetErrorVerbosity) \
  X(PQsetNoticeProcessor) X(PQsocket) X(PQstatus) X(PQtrace) X(PQunescapeBytea) X(PQuntrace) \
  X(PQuser) X(lo_close) X(lo_creat) X(lo_export) X(lo_import) X(lo_lseek) X(lo_open) X(lo_read) \
  X(lo_tell) X(lo_unlink) X(lo_write) X(pg_encoding_to_char)
// clang-format on

CORVANTIS_LIBRARY_TABLE(ClientApi, CORVANTIS_PQ_FUNCTIONS);

// The library, opened at the first call.
const common::RunTimeLibrary<ClientApi>& State() { return common::OpenAtFirstUse<ClientApi>(CORVANTIS_PQ_SONAME); }

// The table for a forwarder. Connections are opened only after `LoadClientLibrary` succeeded, and
// the driver calls libpq only on a connection or on what one gave.
const ClientApi& Loaded() { return State().Functions(); }

}  // namespace

// Goes through the same `State()` the forwarders read through `Loaded()`, so a success here means
// their table is ready to use. On failure the text passed to `Check` introduces the reason. It
// must come before any forwarder runs, since those have no way to report a library that did not
// open.
common::Failure LoadClientLibrary() {
  return State().Check("pg: the PostgreSQL client library can't be loaded: ");
}

}  // namespace corvantis::platform::pg

using corvantis::platform::pg::Loaded;

// The forwarders, each with the signature of its declaration in <libpq-fe.h>. The driver's archive
// comes after this layer on the link line, so it is the database's call of `LoadClientLibrary`
// that brings this file, and with it the forwarders, into the program.
extern "C" {
// The name after the dot is looked up in the table, so this calls libpq's entry and not itself.
// Dropping `Loaded().` from a forwarder would make it recurse without end.
int PQbackendPID(const PGconn* conn) { return Loaded().PQbackendPID(conn); }
int PQcancel(PGcancel* cancel, char* errbuf, int errbufsize) { return Loaded().PQcancel(cancel, errbuf, errbufsize); }
// Results are allocated inside libpq, so they go back to the same library through the table. A
// result outlives its connection and needs its own clear.
void PQclear(PGresult* res) { Loaded().PQclear(res); }
int PQclientEncoding(const PGconn* conn) { return Loaded().PQclientEncoding(conn); }
char* PQcmdStatus(PGresult* res) { return Loaded().PQcmdStatus(res); }
// Gives the row count as text owned by the result: after the command status "INSERT 0 3" it is
// "3", and it is empty for a command that counts no rows.
char* PQcmdTuples(PGresult* res) { return Loaded().PQcmdTuples(res); }
PostgresPollingStatusType PQconnectPoll(PGconn* conn) { return Loaded().PQconnectPoll(conn); }
// Only begins the connection. The caller then drives it with `PQconnectPoll`, waiting on the
// socket between calls, until that reports success or failure.
PGconn* PQconnectStart(const char* conninfo) { return Loaded().PQconnectStart(conninfo); }
// Blocks until the connection is made or has failed. A failed attempt still gives an object that
// holds the error message, so it too must go to `PQfinish`; null comes back only when memory runs
// out.
PGconn* PQconnectdb(const char* conninfo) { return Loaded().PQconnectdb(conninfo); }
int PQconsumeInput(PGconn* conn) { return Loaded().PQconsumeInput(conn); }
char* PQdb(const PGconn* conn) { return Loaded().PQdb(conn); }
char* PQencryptPassword(const char* passwd, const char* user) { return Loaded().PQencryptPassword(passwd, user); }
int PQendcopy(PGconn* conn) { return Loaded().PQendcopy(conn); }
char* PQerrorMessage(const PGconn* conn) { return Loaded().PQerrorMessage(conn); }
// The returned buffer is freed with `PQfreemem`, and `to_length` counts its terminating zero byte.
unsigned char* PQescapeByteaConn(PGconn* conn, const unsigned char* from, size_t from_length, size_t* to_length) {
  return Loaded().PQescapeByteaConn(conn, from, from_length, to_length);
}
// The result includes the surrounding double quotes and doubles those inside: a"b becomes "a""b".
// It is null on failure and is otherwise freed with `PQfreemem`.
char* PQescapeIdentifier(PGconn* conn, const char* str, size_t len) {
  return Loaded().PQescapeIdentifier(conn, str, len);
}
// The caller supplies `to`, which needs room for twice `length` plus one byte: 7 bytes for a text
// of 3, as each character may be doubled and a zero byte ends it.
size_t PQescapeStringConn(PGconn* conn, char* to, const char* from, size_t length, int* error) {
  return Loaded().PQescapeStringConn(conn, to, from, length, error);
}
PGresult* PQexec(PGconn* conn, const char* query) { return Loaded().PQexec(conn, query); }
// The parameter arrays run in parallel with `nParams` entries each. A null `paramTypes`, or a zero
// entry in it, leaves the type to the server; a null entry in `paramValues` is an SQL NULL.
PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                       int resultFormat) {
  return Loaded().PQexecParams(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                               resultFormat);
}
// Takes no parameter types, unlike `PQexecParams`: they were settled when `PQprepare` made the
// statement.
PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                         const int* paramLengths, const int* paramFormats, int resultFormat) {
  return Loaded().PQexecPrepared(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat);
}
// Closes the connection and frees the object, also after a failed connect; the pointer must not be
// used afterwards.
void PQfinish(PGconn* conn) { Loaded().PQfinish(conn); }
char* PQfname(const PGresult* res, int field_num) { return Loaded().PQfname(res, field_num); }
// Gives -1 when no column matches. The name is folded to lower case unless it is double-quoted, as
// in SQL.
int PQfnumber(const PGresult* res, const char* field_name) { return Loaded().PQfnumber(res, field_name); }
void PQfreeCancel(PGcancel* cancel) { Loaded().PQfreeCancel(cancel); }
// Releases what libpq allocated for the caller, such as escaped text, COPY rows and notifications.
// Results have `PQclear` instead.
void PQfreemem(void* ptr) { Loaded().PQfreemem(ptr); }
Oid PQftable(const PGresult* res, int field_num) { return Loaded().PQftable(res, field_num); }
int PQftablecol(const PGresult* res, int field_num) { return Loaded().PQftablecol(res, field_num); }
Oid PQftype(const PGresult* res, int field_num) { return Loaded().PQftype(res, field_num); }
PGcancel* PQgetCancel(PGconn* conn) { return Loaded().PQgetCancel(conn); }
// A positive return is the length of a row put in `buffer`, to be freed with `PQfreemem`. 0 means
// no row yet (only when `async` is set), -1 the end of the copy and -2 an error.
int PQgetCopyData(PGconn* conn, char** buffer, int async) { return Loaded().PQgetCopyData(conn, buffer, async); }
// Called until it gives null: before that the command is not finished and the connection takes no
// new one.
PGresult* PQgetResult(PGconn* conn) { return Loaded().PQgetResult(conn); }
// Needed beside `PQgetvalue`, which gives an empty string for an SQL NULL as well as for an empty
// text.
int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
  return Loaded().PQgetisnull(res, tup_num, field_num);
}
int PQgetlength(const PGresult* res, int tup_num, int field_num) {
  return Loaded().PQgetlength(res, tup_num, field_num);
}
// The pointer leads into the result's own storage: it is not freed, and it dies with `PQclear`.
char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
  return Loaded().PQgetvalue(res, tup_num, field_num);
}
char* PQhost(const PGconn* conn) { return Loaded().PQhost(conn); }
int PQisBusy(PGconn* conn) { return Loaded().PQisBusy(conn); }
int PQisthreadsafe(void) { return Loaded().PQisthreadsafe(); }
int PQnfields(const PGresult* res) { return Loaded().PQnfields(res); }
// Hands out only notifications already read from the socket, so `PQconsumeInput` comes first when
// nothing else has read. Each one is freed with `PQfreemem`.
PGnotify* PQnotifies(PGconn* conn) { return Loaded().PQnotifies(conn); }
int PQntuples(const PGresult* res) { return Loaded().PQntuples(res); }
Oid PQoidValue(const PGresult* res) { return Loaded().PQoidValue(res); }
char* PQport(const PGconn* conn) { return Loaded().PQport(conn); }
PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) {
  return Loaded().PQprepare(conn, stmtName, query, nParams, paramTypes);
}
int PQprotocolVersion(const PGconn* conn) { return Loaded().PQprotocolVersion(conn); }
int PQputCopyData(PGconn* conn, const char* buffer, int nbytes) { return Loaded().PQputCopyData(conn, buffer, nbytes); }
// A null `errormsg` ends the copy normally; any other text makes the server fail it with that
// message.
int PQputCopyEnd(PGconn* conn, const char* errormsg) { return Loaded().PQputCopyEnd(conn, errormsg); }
void PQreset(PGconn* conn) { Loaded().PQreset(conn); }
// Null when the error carries no such field, so the caller checks before reading it.
char* PQresultErrorField(const PGresult* res, int fieldcode) { return Loaded().PQresultErrorField(res, fieldcode); }
char* PQresultErrorMessage(const PGresult* res) { return Loaded().PQresultErrorMessage(res); }
ExecStatusType PQresultStatus(const PGresult* res) { return Loaded().PQresultStatus(res); }
int PQsendQuery(PGconn* conn, const char* query) { return Loaded().PQsendQuery(conn, query); }
int PQserverVersion(const PGconn* conn) { return Loaded().PQserverVersion(conn); }
int PQsetClientEncoding(PGconn* conn, const char* encoding) { return Loaded().PQsetClientEncoding(conn, encoding); }
PGVerbosity PQsetErrorVerbosity(PGconn* conn, PGVerbosity verbosity) {
  return Loaded().PQsetErrorVerbosity(conn, verbosity);
}
// Returns the processor that was set before. libpq keeps `proc` and `arg` and calls back later, so
// both must stay valid as long as the connection or results made from it can raise notices.
PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) {
  return Loaded().PQsetNoticeProcessor(conn, proc, arg);
}
// Gives -1 when there is no open socket.
int PQsocket(const PGconn* conn) { return Loaded().PQsocket(conn); }
ConnStatusType PQstatus(const PGconn* conn) { return Loaded().PQstatus(conn); }
void PQtrace(PGconn* conn, FILE* debug_port) { Loaded().PQtrace(conn, debug_port); }
// Needs no connection; the buffer it returns is freed with `PQfreemem`, and `retbuflen` gets its
// size.
unsigned char* PQunescapeBytea(const unsigned char* strtext, size_t* retbuflen) {
  return Loaded().PQunescapeBytea(strtext, retbuflen);
}
void PQuntrace(PGconn* conn) { Loaded().PQuntrace(conn); }
char* PQuser(const PGconn* conn) { return Loaded().PQuser(conn); }
int lo_close(PGconn* conn, int fd) { return Loaded().lo_close(conn, fd); }
// Returns the new object's id, or 0 on failure.
Oid lo_creat(PGconn* conn, int mode) { return Loaded().lo_creat(conn, mode); }
int lo_export(PGconn* conn, Oid lobjId, const char* filename) { return Loaded().lo_export(conn, lobjId, filename); }
Oid lo_import(PGconn* conn, const char* filename) { return Loaded().lo_import(conn, filename); }
int lo_lseek(PGconn* conn, int fd, int offset, int whence) { return Loaded().lo_lseek(conn, fd, offset, whence); }
// The descriptor it returns is good only within the current transaction, so the reads, writes and
// seeks on it belong in that same transaction.
int lo_open(PGconn* conn, Oid lobjId, int mode) { return Loaded().lo_open(conn, lobjId, mode); }
int lo_read(PGconn* conn, int fd, char* buf, size_t len) { return Loaded().lo_read(conn, fd, buf, len); }
int lo_tell(PGconn* conn, int fd) { return Loaded().lo_tell(conn, fd); }
int lo_unlink(PGconn* conn, Oid lobjId) { return Loaded().lo_unlink(conn, lobjId); }
int lo_write(PGconn* conn, int fd, const char* buf, size_t len) { return Loaded().lo_write(conn, fd, buf, len); }
// Turns the number `PQclientEncoding` gives into a name, 6 into "UTF8" for instance. The text is
// static and is not freed.
const char* pg_encoding_to_char(int encoding) { return Loaded().pg_encoding_to_char(encoding); }
}

#else

namespace corvantis::platform::pg {

// The shared driver has loaded libpq already.
common::Failure LoadClientLibrary() { return {}; }

}  // namespace corvantis::platform::pg

#endif
