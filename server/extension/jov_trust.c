/*
 * The library's entry: its settings and the hooks of each concern. It must be preloaded
 * (shared_preload_libraries): its counters live in shared memory, and a guard that each session could choose
 * to load or not would guard nothing.
 */
#include "jov_trust.h"

#include "fmgr.h"
#include "miscadmin.h"
#include "storage/ipc.h"
#include "utils/guc.h"

PG_MODULE_MAGIC;

void _PG_init(void);

static shmem_request_hook_type previous_shmem_request = NULL;
static shmem_startup_hook_type previous_shmem_startup = NULL;

static void
trust_shmem_request(void)
{
	if (previous_shmem_request)
		previous_shmem_request();
	jov_refusal_counts_request();
}

static void
trust_shmem_startup(void)
{
	if (previous_shmem_startup)
		previous_shmem_startup();
	jov_refusal_counts_startup();
}

void
_PG_init(void)
{
	if (!process_shared_preload_libraries_in_progress)
		ereport(ERROR, (errcode(ERRCODE_OBJECT_NOT_IN_PREREQUISITE_STATE),
						errmsg("jov_trust must be loaded through shared_preload_libraries.")));

	DefineCustomStringVariable("jov_trust.device_group_role",
							   "The role whose members are voting devices' logins.",
							   "Its members (but never a superuser) may run only the voting client's statements.",
							   &jov_device_group_role, "jov_device", PGC_SIGHUP, 0, NULL, NULL, NULL);
	DefineCustomIntVariable("jov_trust.counted_roles",
							"How many device logins' refusals are counted apart.",
							"Refusals of further logins are counted together, under role 0.", &jov_counted_roles,
							1000, 1, 100000, PGC_POSTMASTER, 0, NULL, NULL, NULL);
	MarkGUCPrefixReserved("jov_trust");

	previous_shmem_request = shmem_request_hook;
	shmem_request_hook = trust_shmem_request;
	previous_shmem_startup = shmem_startup_hook;
	shmem_startup_hook = trust_shmem_startup;
	jov_statement_guard_install();
	jov_device_startup_install();
}
