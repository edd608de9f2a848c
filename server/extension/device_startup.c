/*
 * What a device may bring along when it logs in. A connection's startup packet can carry settings of its own
 * (libpq's "options", or any parameter name), and those override the settings officials gave the device's
 * role (a statement timeout, work_mem, the idle limits, synchronous_commit). A device login may bring only
 * what a client library or PgBouncer sends to describe the client: its encoding, its name, its date style and
 * time zone. Anything else ends the login before its first statement, counted as a refusal.
 */
#include "jov_trust.h"

#include "libpq/auth.h"
#include "libpq/libpq-be.h"
#include "miscadmin.h"
#include "utils/acl.h"

static ClientAuthentication_hook_type previous_client_authentication = NULL;

static bool
is_client_description(const char *name)
{
	static const char *const allowed[] = {"application_name", "client_encoding", "datestyle", "timezone",
										  "standard_conforming_strings"};

	for (int i = 0; i < (int) lengthof(allowed); i++)
	{
		if (pg_strcasecmp(name, allowed[i]) == 0)
			return true;
	}
	return false;
}

static void
guard_client_authentication(Port *port, int status)
{
	Oid login;
	Oid group;
	ListCell *cell;
	bool own_settings = false;

	if (previous_client_authentication)
		previous_client_authentication(port, status);
	if (status != STATUS_OK || port->user_name == NULL || jov_device_group_role == NULL)
		return;
	login = get_role_oid(port->user_name, true);
	group = get_role_oid(jov_device_group_role, true);
	if (!OidIsValid(login) || !OidIsValid(group) || superuser_arg(login) ||
		!(login == group || is_member_of_role_nosuper(login, group)))
		return;

	if (port->cmdline_options != NULL && port->cmdline_options[0] != '\0')
		own_settings = true;
	/* Names and values alternate. */
	for (cell = list_head(port->guc_options); cell != NULL && !own_settings; cell = lnext(port->guc_options, cell))
	{
		own_settings = !is_client_description((const char *) lfirst(cell));
		cell = lnext(port->guc_options, cell);
		if (cell == NULL)
			break;
	}
	if (own_settings)
	{
		jov_count_refusal(login);
		ereport(FATAL, (errcode(JOV_ERRCODE_NOT_A_DEVICE_STATEMENT),
						errmsg("A voting device may not bring settings of its own."),
						errdetail("A voting device's login runs with the settings the officials gave it.")));
	}
}

void
jov_device_startup_install(void)
{
	previous_client_authentication = ClientAuthentication_hook;
	ClientAuthentication_hook = guard_client_authentication;
}
