// Keeps the choices of the form within what the description states: the
// low key of a range can never be chosen above its high key (for the SMB
// versions, Samba would then refuse every client), and a key the appliance
// keeps only while another holds certain values is offered only then.

export function boundRange(lowSelect, highSelect) {
  const low = Number(lowSelect.value);
  const high = Number(highSelect.value);
  for (const option of lowSelect.options) option.disabled = Number(option.value) > high;
  for (const option of highSelect.options) option.disabled = Number(option.value) < low;
}

// `control` is offered while `bySelect` holds one of the values its key is
// kept with; its note says so while it is not.
export function offerKept(control, bySelect) {
  const offered = control.field.keptWhile.values.includes(Number(bySelect.value));
  control.input.disabled = !offered;
  if (control.note) control.note.hidden = offered;
}
