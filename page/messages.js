// Texts of outcomes, in one place, so every answer of the server reads the
// same wherever the page shows it.

export const kCodeInvalid = 2001;
export const kCodeNotApplied = 2002;

export const kServiceNames = {
  samba: 'file service (smbd)',
  nmbd: 'name service (nmbd)',
  winbindd: 'account service (winbindd)',
};

export const kServiceActions = {
  restart: 'Restart',
  reload: 'Reload',
  start: 'Start',
  stop: 'Stop',
  // Followed by the share's name.
  'close-share': 'Close the connections to the share',
};

export const kLoginRefusals = {
  401: 'The user name or the password is wrong.',
  403: 'This account may not administer the appliance: only members of the group "administrators" can sign in.',
};

export function tooManyAttempts(seconds) {
  const when = Number.isFinite(seconds) && seconds > 0
    ? `in ${seconds} second${seconds === 1 ? '' : 's'}`
    : 'in a minute';
  return `Too many failed attempts for this user name. Try again ${when}.`;
}

export const kNotApplied = 'The appliance could not apply the change.';

// After a failed save: the fields that were not saved keep what was typed.
export const kTypedKept = 'Your changes are still on the page: press Save to try again.';

// Where the lines of a call are, when the page does not show them at once.
export const kSeeLog = 'The Log view shows the lines the appliance logged.';

export const kSessionExpired =
  'Your session has expired. Sign in again: the changes you made on the page are kept.';

export const kSignedInAgain =
  'Signed in again. Your changes are still on the page: press Save to apply them.';

export function hostRefusal(error) {
  const detail = error.reason ? ` (${error.reason})` : '';
  if (error.status === 0) return error.reason;
  if (error.status >= 500) {
    return `The server could not answer${detail}. Try again; the system log has the details.`;
  }
  if (error.status === 403) {
    return 'The appliance no longer accepts this page\'s sign-in, even after asking for it again. '
      + 'Log out, then sign in again.';
  }
  return `The server refused the request: HTTP ${error.status}${detail}.`;
}

export function refusedField(label) {
  return `The appliance refused the value of "${label}".`;
}

export const kRefusedUnknownField =
  'The appliance refused one of the values. Check the changed fields and try again.';

export const kWorkgroupLocked =
  'Locked: the appliance refused to change its workgroup, as it does once it has joined a domain.';
