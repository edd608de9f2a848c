/*
 * The guard on device logins' statements. Every statement a device sends is judged once it is parsed
 * (post_parse_analyze_hook), before it is planned or run; utility statements are judged again just before
 * they run (ProcessUtility_hook), whatever path they took there. Only statements the device itself sent are
 * judged: those the voting functions and the check-in procedure run on its behalf are parsed while one of
 * the device's statements is being planned or run, which the nesting depth below tells apart.
 */
#include "jov_trust.h"

#include "executor/executor.h"
#include "miscadmin.h"
#include "optimizer/planner.h"
#include "parser/analyze.h"
#include "tcop/cmdtag.h"
#include "tcop/utility.h"

static post_parse_analyze_hook_type previous_post_parse_analyze = NULL;
static ProcessUtility_hook_type previous_process_utility = NULL;
static planner_hook_type previous_planner = NULL;
static ExecutorRun_hook_type previous_executor_run = NULL;
static ExecutorFinish_hook_type previous_executor_finish = NULL;

/* How deep inside the planning or running of a statement this backend is: 0 between statements. */
static int nesting = 0;

static void
refuse(const char *what)
{
	jov_count_refusal(GetAuthenticatedUserId());
	ereport(ERROR, (errcode(JOV_ERRCODE_NOT_A_DEVICE_STATEMENT),
					errmsg("A voting device may not run this statement."),
					errdetail("A voting device's login runs only the voting client's statements; this was %s.", what)));
}

static void
guard_post_parse_analyze(ParseState *pstate, Query *query, JumbleState *jstate)
{
	if (previous_post_parse_analyze)
		previous_post_parse_analyze(pstate, query, jstate);
	if (nesting == 0 && jov_session_is_device() && !jov_is_device_statement(query))
		refuse(GetCommandTagName(CreateCommandTag((Node *) query)));
}

static void
guard_process_utility(PlannedStmt *pstmt, const char *queryString, bool readOnlyTree, ProcessUtilityContext context,
					  ParamListInfo params, QueryEnvironment *queryEnv, DestReceiver *dest, QueryCompletion *qc)
{
	if (nesting == 0 && jov_session_is_device() && !jov_is_device_utility(pstmt->utilityStmt))
		refuse(GetCommandTagName(CreateCommandTag(pstmt->utilityStmt)));
	nesting++;
	PG_TRY();
	{
		if (previous_process_utility)
			previous_process_utility(pstmt, queryString, readOnlyTree, context, params, queryEnv, dest, qc);
		else
			standard_ProcessUtility(pstmt, queryString, readOnlyTree, context, params, queryEnv, dest, qc);
	}
	PG_FINALLY();
	{
		nesting--;
	}
	PG_END_TRY();
}

static PlannedStmt *
guard_planner(Query *parse, const char *query_string, int cursorOptions, ParamListInfo boundParams)
{
	PlannedStmt *result;

	nesting++;
	PG_TRY();
	{
		if (previous_planner)
			result = previous_planner(parse, query_string, cursorOptions, boundParams);
		else
			result = standard_planner(parse, query_string, cursorOptions, boundParams);
	}
	PG_FINALLY();
	{
		nesting--;
	}
	PG_END_TRY();
	return result;
}

static void
guard_executor_run(QueryDesc *queryDesc, ScanDirection direction, uint64 count, bool execute_once)
{
	nesting++;
	PG_TRY();
	{
		if (previous_executor_run)
			previous_executor_run(queryDesc, direction, count, execute_once);
		else
			standard_ExecutorRun(queryDesc, direction, count, execute_once);
	}
	PG_FINALLY();
	{
		nesting--;
	}
	PG_END_TRY();
}

static void
guard_executor_finish(QueryDesc *queryDesc)
{
	nesting++;
	PG_TRY();
	{
		if (previous_executor_finish)
			previous_executor_finish(queryDesc);
		else
			standard_ExecutorFinish(queryDesc);
	}
	PG_FINALLY();
	{
		nesting--;
	}
	PG_END_TRY();
}

void
jov_statement_guard_install(void)
{
	previous_post_parse_analyze = post_parse_analyze_hook;
	post_parse_analyze_hook = guard_post_parse_analyze;
	previous_process_utility = ProcessUtility_hook;
	ProcessUtility_hook = guard_process_utility;
	previous_planner = planner_hook;
	planner_hook = guard_planner;
	previous_executor_run = ExecutorRun_hook;
	ExecutorRun_hook = guard_executor_run;
	previous_executor_finish = ExecutorFinish_hook;
	ExecutorFinish_hook = guard_executor_finish;
}
