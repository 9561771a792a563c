// Keeps the two protocol selectors a range: the lowest version can never be
// chosen above the highest (Samba would then refuse every client), and
// encryption is offered only while the highest version can encrypt.

export function boundProtocolRange(minSelect, maxSelect, encryption) {
  const min = Number(minSelect.value);
  const max = Number(maxSelect.value);
  for (const option of minSelect.options) option.disabled = Number(option.value) > max;
  for (const option of maxSelect.options) option.disabled = Number(option.value) < min;
  if (encryption) {
    const offered = max >= encryption.field.onlyWithMaxLevel;
    encryption.input.disabled = !offered;
    encryption.note.hidden = offered;
  }
}
