/*
 * How many statements each device login has had refused since the server started, for the officials: a
 * count per login role in shared memory, never what was refused (a refused statement may hold anything its
 * sender typed). Counted before the refusal is raised, so a rolled-back transaction keeps it.
 */
#include "jov_trust.h"

#include "fmgr.h"
#include "funcapi.h"
#include "miscadmin.h"
#include "storage/ipc.h"
#include "storage/lwlock.h"
#include "storage/shmem.h"
#include "utils/builtins.h"
#include "utils/hsearch.h"

PG_FUNCTION_INFO_V1(jov_trust_refusals);

/* Login roles counted apart; a refusal by a further one is counted under InvalidOid ("others"). */
int jov_counted_roles = 1000;

typedef struct RefusalCount
{
	Oid role; /* the hash key */
	uint64 refusals;
} RefusalCount;

typedef struct RefusalCounts
{
	LWLock *lock;
} RefusalCounts;

static RefusalCounts *counts = NULL;
static HTAB *count_table = NULL;

void
jov_refusal_counts_request(void)
{
	RequestAddinShmemSpace(MAXALIGN(sizeof(RefusalCounts)));
	RequestAddinShmemSpace(hash_estimate_size(jov_counted_roles + 1, sizeof(RefusalCount)));
	RequestNamedLWLockTranche("jov_trust", 1);
}

void
jov_refusal_counts_startup(void)
{
	HASHCTL info;
	bool found;

	LWLockAcquire(AddinShmemInitLock, LW_EXCLUSIVE);
	counts = ShmemInitStruct("jov_trust refusal counts", sizeof(RefusalCounts), &found);
	if (!found)
		counts->lock = &(GetNamedLWLockTranche("jov_trust"))->lock;
	memset(&info, 0, sizeof(info));
	info.keysize = sizeof(Oid);
	info.entrysize = sizeof(RefusalCount);
	count_table = ShmemInitHash("jov_trust refusals by role", jov_counted_roles + 1, jov_counted_roles + 1, &info,
								HASH_ELEM | HASH_BLOBS);
	LWLockRelease(AddinShmemInitLock);
}

void
jov_count_refusal(Oid role)
{
	RefusalCount *entry;
	bool found;

	if (counts == NULL || count_table == NULL)
		return;
	LWLockAcquire(counts->lock, LW_EXCLUSIVE);
	entry = hash_search(count_table, &role, HASH_FIND, NULL);
	if (entry == NULL)
	{
		/* One entry stays free for the others, so that a full table still counts every refusal. */
		if (hash_get_num_entries(count_table) >= jov_counted_roles)
			role = InvalidOid;
		entry = hash_search(count_table, &role, HASH_ENTER_NULL, &found);
		if (entry != NULL && !found)
			entry->refusals = 0;
	}
	if (entry != NULL)
		entry->refusals++;
	LWLockRelease(counts->lock);
}

/* jov_trust_refusals() RETURNS TABLE (role oid, refusals bigint): the counts so far, one row per login role. */
Datum
jov_trust_refusals(PG_FUNCTION_ARGS)
{
	ReturnSetInfo *rsinfo = (ReturnSetInfo *) fcinfo->resultinfo;
	HASH_SEQ_STATUS scan;
	RefusalCount *entry;

	InitMaterializedSRF(fcinfo, 0);
	if (counts == NULL || count_table == NULL)
		PG_RETURN_VOID();
	LWLockAcquire(counts->lock, LW_SHARED);
	hash_seq_init(&scan, count_table);
	while ((entry = hash_seq_search(&scan)) != NULL)
	{
		Datum values[2];
		bool nulls[2] = {false, false};

		values[0] = ObjectIdGetDatum(entry->role);
		values[1] = Int64GetDatum((int64) entry->refusals);
		tuplestore_putvalues(rsinfo->setResult, rsinfo->setDesc, values, nulls);
	}
	LWLockRelease(counts->lock);
	PG_RETURN_VOID();
}
