// After a dialog or a call has run: the focus goes back to where the
// administrator was (what opened it), or else to the first of the other
// candidates that can take it, so that it never stays on the page's body.

export function returnFocus(...candidates) {
  const active = document.activeElement;
  // Something the flow chose on purpose (a refused field) keeps it.
  if (active && active !== document.body && !active.closest('dialog')) return;
  for (const candidate of candidates) {
    if (!candidate || !candidate.isConnected) continue;
    candidate.focus();
    if (document.activeElement === candidate) return;
  }
}
