/*
 * jov_trust: what the voting server itself enforces for the logins that voting devices use.
 *
 * A device login (any login that is a member of the devices' group role, superusers never) may run the
 * voting client's statements and nothing else: each statement is judged on its parsed form, before it runs,
 * and anything that is not one of the client's shapes is refused with JOV_ERRCODE_NOT_A_DEVICE_STATEMENT.
 * Refusals are counted per login role in shared memory, for the officials.
 */
#ifndef JOV_TRUST_H
#define JOV_TRUST_H

#include "postgres.h"

#include "nodes/parsenodes.h"

/* Our own class of SQLSTATEs ("JV"): the statement is not one a voting device sends. */
#define JOV_ERRCODE_NOT_A_DEVICE_STATEMENT MAKE_SQLSTATE('J', 'V', '0', '0', '1')

/* device_logins.c */
extern char *jov_device_group_role;
extern bool jov_session_is_device(void);

/* device_statements.c: true when the parsed statement is one of the client's (or the pooler's) shapes. */
extern bool jov_is_device_statement(Query *query);
extern bool jov_is_device_utility(Node *statement);

/* refusal_counts.c */
extern int jov_counted_roles;
extern void jov_refusal_counts_request(void);
extern void jov_refusal_counts_startup(void);
extern void jov_count_refusal(Oid role);

/* device_startup.c */
extern void jov_device_startup_install(void);

/* statement_guard.c */
extern void jov_statement_guard_install(void);

#endif
