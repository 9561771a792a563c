// A reload, a close or a visit elsewhere with unsaved edits asks first:
// the browser's own question, whose words a page cannot choose.

export function guardUnsavedEdits(hasUnsavedEdits) {
  window.addEventListener('beforeunload', (event) => {
    if (!hasUnsavedEdits()) return;
    event.preventDefault();
    event.returnValue = '';
  });
}
