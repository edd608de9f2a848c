/*
 * The shapes of the statements a voting device sends, judged on the parsed statement rather than its text:
 * the literals a device writes (a file number, a ballot key, the list of choices however it is padded, a
 * check-in code) may be anything, everything else must be exactly the client's. Besides the client's own:
 * what PgBouncer sends on a server connection it holds for devices (its reset and its health check).
 *
 *   SELECT ID, firstname || ' ' || lastname AS Name FROM fmIndividual WHERE ministerfilenumber = <literal>
 *   SELECT <columns> FROM vote.get_current_session()
 *   SELECT <columns> FROM vote.get_candidates_for_session()
 *   SELECT <columns> FROM vote.can_minister_login_to_vote(<literal>)
 *   SELECT <columns> FROM vote.submit_vote(<literal>, <literal>)
 *   DELETE FROM vote.ballot WHERE id = <literal> AND ballot_cast = <literal>
 *   CALL vote.log_in_with_check_in_code(<literal>, <literal>)
 *   DISCARD ALL
 *   SELECT <literal>
 *   SET application_name | client_encoding | DateStyle | TimeZone | standard_conforming_strings = <literal>
 */
#include "jov_trust.h"

#include "catalog/namespace.h"
#include "catalog/pg_namespace.h"
#include "nodes/primnodes.h"
#include "utils/lsyscache.h"

/* Below the conversions the parser adds on its own to make a literal or a column fit (never a call written
 * out): an integer literal passed as numeric, a text column compared as another type. */
static Node *
beneath_implicit_casts(Node *node)
{
	for (;;)
	{
		if (node == NULL)
			return NULL;
		if (IsA(node, RelabelType) && ((RelabelType *) node)->relabelformat == COERCE_IMPLICIT_CAST)
			node = (Node *) ((RelabelType *) node)->arg;
		else if (IsA(node, CoerceViaIO) && ((CoerceViaIO *) node)->coerceformat == COERCE_IMPLICIT_CAST)
			node = (Node *) ((CoerceViaIO *) node)->arg;
		else if (IsA(node, FuncExpr) && ((FuncExpr *) node)->funcformat == COERCE_IMPLICIT_CAST &&
				 list_length(((FuncExpr *) node)->args) == 1 &&
				 get_func_namespace(((FuncExpr *) node)->funcid) == PG_CATALOG_NAMESPACE)
			node = (Node *) linitial(((FuncExpr *) node)->args);
		else
			return node;
	}
}

static bool
is_literal(Node *node)
{
	node = beneath_implicit_casts(node);
	return node != NULL && IsA(node, Const);
}

static bool
all_literals(List *nodes)
{
	ListCell *cell;

	foreach(cell, nodes)
	{
		if (!is_literal((Node *) lfirst(cell)))
			return false;
	}
	return true;
}

/* A column of the statement's one relation (range table entry 1), by name. */
static bool
is_column(Node *node, Oid relation, const char *name)
{
	Var *var;
	char *attname;

	node = beneath_implicit_casts(node);
	if (node == NULL || !IsA(node, Var))
		return false;
	var = (Var *) node;
	if (var->varno != 1 || var->varlevelsup != 0 || var->varattno <= 0)
		return false;
	attname = get_attname(relation, var->varattno, true);
	return attname != NULL && strcmp(attname, name) == 0;
}

/* A built-in operator `name` with two operands; the operands are handed back. */
static bool
is_operator(Node *node, const char *name, Node **left, Node **right)
{
	OpExpr *op;
	char *opname;

	if (node == NULL || !IsA(node, OpExpr))
		return false;
	op = (OpExpr *) node;
	if (list_length(op->args) != 2 || get_func_namespace(op->opfuncid) != PG_CATALOG_NAMESPACE)
		return false;
	opname = get_opname(op->opno);
	if (opname == NULL || strcmp(opname, name) != 0)
		return false;
	*left = (Node *) linitial(op->args);
	*right = (Node *) lsecond(op->args);
	return true;
}

static bool
is_column_equals_literal(Node *node, Oid relation, const char *column)
{
	Node *left;
	Node *right;

	return is_operator(node, "=", &left, &right) && is_column(left, relation, column) && is_literal(right);
}

/* A statement of one command with none of the clauses the client never writes. */
static bool
is_plain(Query *query, CmdType command)
{
	return query->commandType == command && query->utilityStmt == NULL && query->querySource == QSRC_ORIGINAL &&
		   !query->hasAggs && !query->hasWindowFuncs && !query->hasTargetSRFs && !query->hasSubLinks &&
		   !query->hasDistinctOn && !query->hasRecursive && !query->hasModifyingCTE && !query->hasForUpdate &&
		   query->cteList == NIL && query->groupClause == NIL && query->groupingSets == NIL &&
		   query->havingQual == NULL && query->windowClause == NIL && query->distinctClause == NIL &&
		   query->sortClause == NIL && query->limitOffset == NULL && query->limitCount == NULL &&
		   query->rowMarks == NIL && query->setOperations == NULL && query->returningList == NIL &&
		   query->onConflict == NULL && query->mergeActionList == NIL && query->withCheckOptions == NIL &&
		   query->jointree != NULL;
}

/* Its one source: range table entry 1, alone in FROM. */
static RangeTblEntry *
only_source(Query *query)
{
	Node *from;

	if (list_length(query->rtable) != 1 || list_length(query->jointree->fromlist) != 1)
		return NULL;
	from = (Node *) linitial(query->jointree->fromlist);
	if (!IsA(from, RangeTblRef) || ((RangeTblRef *) from)->rtindex != 1)
		return NULL;
	return (RangeTblEntry *) linitial(query->rtable);
}

static bool
is_relation(RangeTblEntry *rte, const char *schema, const char *name)
{
	Oid namespace = get_namespace_oid(schema, true);

	return rte != NULL && rte->rtekind == RTE_RELATION && rte->tablesample == NULL && OidIsValid(namespace) &&
		   rte->relid == get_relname_relid(name, namespace);
}

/* One of the voting functions, procedures included, called with `nargs` arguments. */
static bool
is_voting_routine(Oid funcid, const char *name, int nargs)
{
	Oid namespace = get_namespace_oid("vote", true);
	char *funcname;

	if (!OidIsValid(namespace) || get_func_namespace(funcid) != namespace || get_func_nargs(funcid) != nargs)
		return false;
	funcname = get_func_name(funcid);
	return funcname != NULL && strcmp(funcname, name) == 0;
}

static bool
is_minister_lookup(Query *query)
{
	RangeTblEntry *rte;
	TargetEntry *id;
	TargetEntry *name;
	Node *left;
	Node *right;
	Node *inner_left;
	Node *inner_right;

	if (!is_plain(query, CMD_SELECT))
		return false;
	rte = only_source(query);
	if (!is_relation(rte, "public", "fmindividual") || list_length(query->targetList) != 2)
		return false;
	id = linitial_node(TargetEntry, query->targetList);
	name = lsecond_node(TargetEntry, query->targetList);
	/* ID, firstname || ' ' || lastname */
	if (id->resjunk || name->resjunk || !is_column((Node *) id->expr, rte->relid, "id"))
		return false;
	if (!is_operator((Node *) name->expr, "||", &left, &right) || !is_column(right, rte->relid, "lastname") ||
		!is_operator(left, "||", &inner_left, &inner_right) || !is_column(inner_left, rte->relid, "firstname") ||
		!is_literal(inner_right))
		return false;
	return is_column_equals_literal(query->jointree->quals, rte->relid, "ministerfilenumber");
}

static bool
is_voting_function_call(Query *query)
{
	static const struct
	{
		const char *name;
		int nargs;
	} functions[] = {
		{"get_current_session", 0},
		{"get_candidates_for_session", 0},
		{"can_minister_login_to_vote", 1},
		{"submit_vote", 2},
	};
	RangeTblEntry *rte;
	RangeTblFunction *function;
	FuncExpr *call;
	ListCell *cell;
	bool known = false;

	if (!is_plain(query, CMD_SELECT) || query->jointree->quals != NULL)
		return false;
	rte = only_source(query);
	if (rte == NULL || rte->rtekind != RTE_FUNCTION || rte->funcordinality || list_length(rte->functions) != 1)
		return false;
	function = linitial_node(RangeTblFunction, rte->functions);
	if (function->funcexpr == NULL || !IsA(function->funcexpr, FuncExpr))
		return false;
	call = (FuncExpr *) function->funcexpr;
	for (int i = 0; i < (int) lengthof(functions) && !known; i++)
		known = is_voting_routine(call->funcid, functions[i].name, functions[i].nargs);
	if (!known || !all_literals(call->args))
		return false;
	/* The columns of its answer, named or all of them. */
	foreach(cell, query->targetList)
	{
		TargetEntry *entry = lfirst_node(TargetEntry, cell);
		Var *var = (Var *) entry->expr;

		if (entry->resjunk || !IsA(var, Var) || var->varno != 1 || var->varlevelsup != 0 || var->varattno <= 0)
			return false;
	}
	return true;
}

static bool
is_ballot_deletion(Query *query)
{
	RangeTblEntry *rte;
	BoolExpr *both;

	if (!is_plain(query, CMD_DELETE) || query->resultRelation != 1)
		return false;
	rte = only_source(query);
	if (!is_relation(rte, "vote", "ballot"))
		return false;
	both = (BoolExpr *) query->jointree->quals;
	if (both == NULL || !IsA(both, BoolExpr) || both->boolop != AND_EXPR || list_length(both->args) != 2)
		return false;
	return is_column_equals_literal((Node *) linitial(both->args), rte->relid, "id") &&
		   is_column_equals_literal((Node *) lsecond(both->args), rte->relid, "ballot_cast");
}

/* SELECT 1, or whatever one literal a pooler's health check selects. */
static bool
is_health_check(Query *query)
{
	TargetEntry *entry;

	if (!is_plain(query, CMD_SELECT) || query->rtable != NIL || query->jointree->fromlist != NIL ||
		query->jointree->quals != NULL || list_length(query->targetList) != 1)
		return false;
	entry = linitial_node(TargetEntry, query->targetList);
	return !entry->resjunk && is_literal((Node *) entry->expr);
}

/*
 * SET of one of the parameters PgBouncer keeps per client and sets on a server connection before it hands the
 * connection to a client that differs (application_name, client_encoding, DateStyle, TimeZone,
 * standard_conforming_strings): for the session, to one literal. Each describes the client to its own session
 * and changes nothing the server does for others; the pooler's reset undoes it.
 */
static bool
is_client_description_set(VariableSetStmt *set)
{
	static const char *const described[] = {"application_name", "client_encoding", "datestyle", "timezone",
											"standard_conforming_strings"};

	if (set->kind != VAR_SET_VALUE || set->is_local || set->name == NULL || list_length(set->args) != 1 ||
		!IsA(linitial(set->args), A_Const))
		return false;
	for (int i = 0; i < (int) lengthof(described); i++)
	{
		if (pg_strcasecmp(set->name, described[i]) == 0)
			return true;
	}
	return false;
}

bool
jov_is_device_utility(Node *statement)
{
	if (statement == NULL)
		return false;
	if (IsA(statement, CallStmt))
	{
		CallStmt *call = (CallStmt *) statement;

		/* The transformed call lists every argument of the procedure, the defaults of those left out too. */
		/* Seven arguments since the code entry tells the tries left; six in a database not yet upgraded to it,
		 * which the guard must not lock out of its check-in election before the upgrade. */
		return call->funcexpr != NULL &&
			   (is_voting_routine(call->funcexpr->funcid, "log_in_with_check_in_code", 7) ||
				is_voting_routine(call->funcexpr->funcid, "log_in_with_check_in_code", 6)) &&
			   all_literals(call->funcexpr->args) && all_literals(call->outargs);
	}
	/* The pooler's reset of a server connection before another device gets it. */
	if (IsA(statement, DiscardStmt))
		return ((DiscardStmt *) statement)->target == DISCARD_ALL;
	/* The pooler's SET of what describes the client (when one device's differs from the last one's). */
	if (IsA(statement, VariableSetStmt))
		return is_client_description_set((VariableSetStmt *) statement);
	return false;
}

bool
jov_is_device_statement(Query *query)
{
	if (query->commandType == CMD_UTILITY)
		return jov_is_device_utility(query->utilityStmt);
	return is_minister_lookup(query) || is_voting_function_call(query) || is_ballot_deletion(query) ||
		   is_health_check(query);
}
