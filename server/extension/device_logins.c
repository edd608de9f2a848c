/*
 * Which sessions are voting devices: those whose login (the session user, which a device cannot change) is a
 * member of the devices' group role, directly or through another role. Superusers never are: whatever they
 * are members of, they run the server.
 */
#include "jov_trust.h"

#include "miscadmin.h"
#include "utils/acl.h"

char *jov_device_group_role = NULL;

bool
jov_session_is_device(void)
{
	Oid login = GetSessionUserId();
	Oid group;

	if (!OidIsValid(login) || jov_device_group_role == NULL || jov_device_group_role[0] == '\0')
		return false;
	group = get_role_oid(jov_device_group_role, true);
	if (!OidIsValid(group) || superuser_arg(login))
		return false;
	return login == group || is_member_of_role_nosuper(login, group);
}
