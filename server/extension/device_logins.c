/*
 * Which sessions are voting devices: those that logged in (authenticated) as a member of the devices' group
 * role, directly or through another role. The login is what a session cannot change: a device can neither
 * SET ROLE nor SET SESSION AUTHORIZATION to get out from under the guard. Superusers never are devices,
 * whatever they are members of: they run the server (and may act as a device's role for its tests).
 */
#include "jov_trust.h"

#include "miscadmin.h"
#include "utils/acl.h"

char *jov_device_group_role = NULL;

bool
jov_session_is_device(void)
{
	Oid login = GetAuthenticatedUserId();
	Oid group;

	if (!OidIsValid(login) || jov_device_group_role == NULL || jov_device_group_role[0] == '\0')
		return false;
	group = get_role_oid(jov_device_group_role, true);
	if (!OidIsValid(group) || superuser_arg(login))
		return false;
	return login == group || is_member_of_role_nosuper(login, group);
}
