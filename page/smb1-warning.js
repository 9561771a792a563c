// A warning at the lowest SMB version while it is SMB1: the protocol is old
// and unsafe, and allowing it lets every client fall back to it.

import { element } from './dom.js';

const kSmb1Level = 0;

export const kSmb1Warning = 'SMB1 is old and unsafe: it has no protection against tampering '
  + 'or eavesdropping that current clients rely on, and malware has spread through it. '
  + 'Allow it only while an old device that cannot speak SMB2 must connect.';

export class Smb1Warning {
  constructor(select) {
    this.select = select;
    this.note = element('p', { className: 'smb1-warning', id: `${select.id}-smb1`, role: 'note', hidden: true },
      kSmb1Warning);
    select.closest('.field').append(this.note);
    const described = select.getAttribute('aria-describedby') || '';
    select.setAttribute('aria-describedby', `${described} ${this.note.id}`.trim());
  }

  // After every edit and fill of the form.
  update() {
    this.note.hidden = Number(this.select.value) !== kSmb1Level;
  }
}
