// The form that adds a share or edits one: built once from the server's
// description of the fields, in its groups; filled from a share of the
// list, read back as the API's values, and the appliance's refusals shown
// at their fields.

import { byId, element, say, show } from './dom.js';
import { namesOf, namesText, newShare, otherParameters, requestChanges, shareRequest,
  writtenOutside } from './share-fields.js';

function inputFor(field, id, describedBy) {
  const common = { id, name: field.key, 'aria-describedby': describedBy };
  if (field.kind === 'switch') return element('input', { ...common, type: 'checkbox', role: 'switch' });
  return element('input', { ...common, type: 'text', spellcheck: 'false', autocomplete: 'off' });
}

function outsideWords(share) {
  const parameters = otherParameters(share).map(([name, value]) => `${name} = ${value}`);
  return `This share was written outside this page. Its other parameters stay as they are: ${parameters.join('; ')}.`;
}

export class ShareEditor {
  constructor() {
    this.card = byId('share-editor');
    this.title = byId('share-editor-title');
    this.outside = byId('share-editor-outside');
    this.message = byId('share-status');
    this.fields = byId('share-fields');
    this.controls = new Map();
    this.list = [];
    this.share = null;
    // A field edited after its refusal no longer shows the refusal.
    this.fields.addEventListener('input', (event) => this.clearErrorOf(event.target));
    this.fields.addEventListener('change', (event) => this.clearErrorOf(event.target));
  }

  // Once, from the fields of the description (share-fields.js fieldsOf).
  build(fields) {
    this.list = fields;
    const groups = new Map();
    for (const field of fields) {
      if (!groups.has(field.group)) {
        const fieldset = element('fieldset', { className: 'group' }, element('legend', {}, field.group));
        groups.set(field.group, fieldset);
        this.fields.append(fieldset);
      }
      groups.get(field.group).append(this.buildRow(field));
    }
  }

  get built() {
    return this.list.length > 0;
  }

  buildRow(field) {
    const id = `share-field-${field.key}`;
    // How the page takes a list of names is the page's own.
    const help = element('p', { className: 'help', id: `${id}-help` }, field.help,
      field.kind === 'names' ? ' Separate them with commas or blanks.' : null);
    const error = element('p', { className: 'field-error', id: `${id}-error`, hidden: true });
    const input = inputFor(field, id, `${help.id} ${error.id}`);
    const label = element('label', { for: id }, field.label);
    const switchRow = field.kind === 'switch';
    const row = element('div', { className: `field field-${switchRow ? 'switch' : 'text'}`, 'data-key': field.key },
      switchRow ? input : null, label, switchRow ? null : input, help, error);
    this.controls.set(field.key, { field, input, row, error });
    return row;
  }

  get open() {
    return !this.card.hidden;
  }

  // `share`: the list's share to edit, or null for a new one.
  show(share) {
    this.share = share;
    this.clearErrors();
    say(this.message, '');
    const values = share || newShare(this.list);
    for (const { field, input } of this.controls.values()) {
      const value = values[field.key];
      if (field.kind === 'switch') input.checked = value === true;
      else input.value = field.kind === 'names' ? namesText(value) : value;
    }
    // A share's name is how the appliance finds it: it stays.
    this.controls.get('name').input.readOnly = share !== null;
    this.title.textContent = share ? `Edit the share ${share.name}` : 'Add a share';
    show(this.outside, share !== null && writtenOutside(share));
    if (share) this.outside.textContent = outsideWords(share);
    this.card.hidden = false;
    this.controls.get(share ? 'path' : 'name').input.focus();
    this.card.scrollIntoView({ block: 'nearest' });
  }

  close() {
    this.card.hidden = true;
    this.share = null;
  }

  // The values on the page, as the API takes them.
  values() {
    const values = {};
    for (const { field, input } of this.controls.values()) {
      if (field.kind === 'switch') values[field.key] = input.checked;
      else if (field.kind === 'names') values[field.key] = namesOf(input.value);
      else values[field.key] = input.value;
    }
    return values;
  }

  // Whether the open form holds something a Save would send.
  hasEdits() {
    if (!this.open) return false;
    const values = this.values();
    if (!this.share) return values.name !== '' || values.path !== '';
    return requestChanges(this.share, shareRequest(this.list, this.share, values)).length > 0;
  }

  label(key) {
    return this.controls.get(key).field.label;
  }

  status(text, tone) {
    say(this.message, text, tone);
  }

  showError(key, text) {
    const control = this.controls.get(key);
    control.error.textContent = text;
    control.error.hidden = false;
    control.input.setAttribute('aria-invalid', 'true');
  }

  // The first refused field takes the focus, scrolled into view; false
  // when none shows a refusal.
  revealFirstError() {
    const control = [...this.controls.values()].find((each) => !each.error.hidden);
    if (!control) return false;
    control.input.focus({ preventScroll: true });
    control.row.scrollIntoView({ block: 'nearest' });
    return true;
  }

  clearErrorOf(input) {
    const control = this.controls.get(input && input.name);
    if (control && control.input === input) this.clearError(control);
  }

  clearError(control) {
    control.error.hidden = true;
    control.error.textContent = '';
    control.input.removeAttribute('aria-invalid');
  }

  clearErrors() {
    for (const control of this.controls.values()) this.clearError(control);
  }

  setBusy(busy) {
    this.fields.disabled = busy;
    byId('share-save').disabled = busy;
  }
}
