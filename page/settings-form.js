// The settings form: built once from the description of the API's keys,
// filled from a get, and asked which keys the administrator changed.

import { partnersOf, ranges } from './description.js';
import { element } from './dom.js';
import { boundRange, offerKept } from './value-ranges.js';

// How the page shows a described key: 'switch' (on/off), 'text', 'choice'
// (one of its values) or 'fact' (shown, never sent).
function kindOf(key) {
  if (key.type === 'boolean') return key.read_only ? 'fact' : 'switch';
  if (key.type === 'string') return 'text';
  return 'choice';
}

function fieldOf(key) {
  return {
    key: key.name,
    kind: kindOf(key),
    label: key.label,
    help: key.help,
    unavailable: key.kept_while ? key.unavailable : undefined,
    keptWhile: key.kept_while,
    // The appliance's Samba cannot do it: shown greyed, with the reason.
    notAvailable: key.available === false ? key.why : undefined,
    described: key,
  };
}

// The groups in the order of their first key, each with its keys' fields;
// keys without a group are not shown.
function groupsOf(keys) {
  const groups = new Map();
  for (const key of keys) {
    if (!key.group) continue;
    if (!groups.has(key.group)) groups.set(key.group, { title: key.group, fields: [] });
    groups.get(key.group).fields.push(fieldOf(key));
  }
  return [...groups.values()];
}

function choicesOf(key) {
  return key.values.map((value, i) => element('option', { value }, key.value_labels[i]));
}

function inputFor(field, id, describedBy) {
  const common = { id, name: field.key, 'aria-describedby': describedBy };
  switch (field.kind) {
    case 'switch':
      return element('input', { ...common, type: 'checkbox', role: 'switch' });
    case 'text':
      return element('input', { ...common, type: 'text', spellcheck: 'false', autocomplete: 'off' });
    case 'choice':
      return element('select', common, ...choicesOf(field.described));
    default:
      return element('output', { ...common, 'aria-live': 'off' });
  }
}

function readControl(control) {
  const { field, input } = control;
  if (field.kind === 'switch') return input.checked;
  if (field.kind === 'text') return input.value;
  if (field.kind === 'fact') return control.value;
  return Number(input.value);
}

function writeControl(control, value) {
  const { field, input } = control;
  control.value = value;
  if (field.kind === 'switch') input.checked = value === true;
  else if (field.kind === 'text') input.value = typeof value === 'string' ? value : '';
  else if (field.kind === 'fact') input.textContent = value ? 'Offered' : 'Not offered';
  else input.value = String(value);
}

export class SettingsForm {
  constructor(container, onEdit) {
    this.controls = new Map();
    this.baseline = null;
    this.lockedKeys = new Set();
    this.onEdit = onEdit;
    this.container = container;
    this.ranges = [];
    this.kept = [];
    // A field edited after its refusal no longer shows the refusal.
    const edit = (event) => {
      this.clearErrorOf(event.target);
      this.edited();
    };
    container.addEventListener('input', edit);
    container.addEventListener('change', edit);
  }

  // Once, from the description of the keys.
  build(description) {
    for (const group of groupsOf(description.keys)) this.container.append(this.buildGroup(group));
    const input = (key) => this.controls.get(key)?.input;
    this.ranges = ranges().map(({ low, high }) => ({ low: input(low), high: input(high) }))
      .filter(({ low, high }) => low && high);
    this.kept = [...this.controls.values()]
      .filter((control) => control.field.keptWhile && input(control.field.keptWhile.key))
      .map((control) => ({ control, by: input(control.field.keptWhile.key) }));
  }

  get built() {
    return this.controls.size > 0;
  }

  buildGroup(group) {
    const fieldset = element('fieldset', { className: 'group' }, element('legend', {}, group.title));
    for (const field of group.fields) fieldset.append(this.buildRow(field));
    return fieldset;
  }

  buildRow(field) {
    const id = `field-${field.key}`;
    const help = element('p', { className: 'help', id: `${id}-help` }, field.help);
    const error = element('p', { className: 'field-error', id: `${id}-error`, hidden: true });
    const lock = element('p', { className: 'lock-note', id: `${id}-lock`, hidden: true });
    const noteText = field.notAvailable || field.unavailable;
    const note = noteText
      ? element('p', { className: 'unavailable-note', id: `${id}-note`, hidden: !field.notAvailable },
        noteText)
      : null;
    const describedBy = [help.id, error.id, lock.id, note && note.id].filter(Boolean).join(' ');
    const input = inputFor(field, id, describedBy);
    const label = element('label', { for: id }, field.label);
    const row = element('div', { className: `field field-${field.kind}`, 'data-key': field.key },
      field.kind === 'switch' ? input : null, label, field.kind === 'switch' ? null : input,
      help, note, lock, error);
    if (field.notAvailable) {
      input.disabled = true;
      row.classList.add('not-available');
    }
    const control = { field, input, row, error, lock, note, value: null };
    this.controls.set(field.key, control);
    return row;
  }

  // Shows the appliance's values; what was typed before is replaced, but
  // for the values of `keep` ({key: value}) that differ from the
  // appliance's: those stay as typed, shown as changes.
  fill(settings, keep = {}) {
    this.baseline = { ...settings };
    for (const control of this.controls.values()) {
      const key = control.field.key;
      if (key in keep && !this.lockedKeys.has(key)) writeControl(control, keep[key]);
      else if (key in settings) writeControl(control, settings[key]);
    }
    this.edited();
  }

  isOffered(control) {
    return !control.field.notAvailable && !(control.field.keptWhile && control.input.disabled);
  }

  // The keys whose value on the page differs from the appliance's.
  changes() {
    const changed = {};
    if (!this.baseline) return changed;
    for (const [key, control] of this.controls) {
      if (control.field.kind === 'fact' || this.lockedKeys.has(key) || !this.isOffered(control)) continue;
      const value = readControl(control);
      if (key in this.baseline && value !== this.baseline[key]) changed[key] = value;
    }
    return changed;
  }

  // The parameters of a set of these keys as the page shows them: always
  // enable_samba, and the keys each one is sent with.
  request(keys) {
    const params = { enable_samba: this.value('enable_samba') };
    for (const key of keys) {
      params[key] = this.value(key);
      for (const partner of partnersOf(key)) {
        if (this.controls.has(partner)) params[partner] = this.value(partner);
      }
    }
    return params;
  }

  value(key) {
    return readControl(this.controls.get(key));
  }

  label(key) {
    return this.controls.get(key).field.label;
  }

  edited() {
    for (const { low, high } of this.ranges) boundRange(low, high);
    for (const { control, by } of this.kept) offerKept(control, by);
    const changed = this.changes();
    for (const [key, control] of this.controls) {
      control.row.classList.toggle('changed', key in changed);
    }
    this.onEdit(changed);
  }

  showError(key, text) {
    const control = this.controls.get(key);
    control.error.textContent = text;
    control.error.hidden = false;
    control.input.setAttribute('aria-invalid', 'true');
    this.reveal(control);
  }

  // Focuses the field and scrolls its whole row, refusal included, into
  // view above the sticky save bar (the page's scroll padding).
  reveal(control) {
    control.input.focus({ preventScroll: true });
    control.row.scrollIntoView({ block: 'nearest' });
  }

  // After a call, once the form can be edited again: the first refused
  // field takes the focus. False when no field shows a refusal.
  revealFirstError() {
    const control = [...this.controls.values()].find((each) => !each.error.hidden);
    if (!control) return false;
    this.reveal(control);
    return true;
  }

  clearError(control) {
    control.error.hidden = true;
    control.error.textContent = '';
    control.input.removeAttribute('aria-invalid');
  }

  clearErrorOf(input) {
    const control = this.controls.get(input && input.name);
    if (control && control.input === input) this.clearError(control);
  }

  clearErrors() {
    for (const control of this.controls.values()) this.clearError(control);
  }

  // The appliance refused to change this key: show its value and why.
  lock(key, reason) {
    const control = this.controls.get(key);
    this.lockedKeys.add(key);
    writeControl(control, this.baseline[key]);
    control.input.readOnly = true;
    control.lock.textContent = reason;
    control.lock.hidden = false;
    control.row.classList.add('locked');
    this.edited();
  }

  // While a call runs, nothing can be edited (the container is a fieldset).
  setBusy(busy) {
    this.container.disabled = busy;
  }
}
