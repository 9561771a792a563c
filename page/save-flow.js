// Saving: the plain checks, the preview of that very set, the administrator's
// answer, the set itself and the reload of what the appliance now holds.

import * as api from './api.js';
import { describedKey } from './description.js';
import { textProblem } from './text-checks.js';
import { disrupts, previewContent } from './preview-view.js';
import { element } from './dom.js';
import * as messages from './messages.js';
import { clientsOrUnknown } from './clients-now.js';
import { lockedKeysOf, plainWords, reasonsOf, reportContent } from './call-reasons.js';
import { returnFocus } from './focus-return.js';

// The confirmation names a change made outside the server since the last
// save: the save applies on top of it, and may rewrite some of its lines.
function outsideNote(change) {
  return element('p', { className: 'message outside-note', 'data-tone': 'progress' },
    `The settings were changed outside the server since the last save (change #${change.entry} in the History). `
    + 'This save applies your changes to the files as that change left them; the lines below show what it rewrites.');
}

// Someone else saved since the page showed the settings: the "before" of
// these fields is what they saved.
function newerNote(labels) {
  return element('p', { className: 'message newer-note', 'data-tone': 'progress' },
    `Someone else saved since this page showed the settings: ${labels.join(', ')}. `
    + 'The values before your change below are what the appliance has now.');
}

const kNothingLeft = 'Nothing to save: someone else saved the same values since this page showed them.';

function sameValue(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

export class SaveFlow {
  // `report(content)` shows why a save failed (null hides it);
  // `saved()` runs after every set the appliance ran, whatever its outcome;
  // `reload(keep)` fills the form from the appliance, keeping the values of
  // `keep` that differ from it; `outcome` takes the focus when what had it
  // cannot; `outsideChange()` tells the change made outside since the last save.
  // `newerSettings()` takes what the appliance has now into the form and
  // resolves to the fields someone else changed.
  constructor({ form, dialog, status, reload, setBusy, report, saved, outcome, outsideChange, newerSettings }) {
    this.outsideChange = outsideChange;
    this.newerSettings = newerSettings;
    this.form = form;
    this.dialog = dialog;
    this.status = status;
    this.reload = reload;
    this.setBusy = setBusy;
    this.report = report;
    this.saved = saved;
    this.outcome = outcome;
    this.running = false;
  }

  // The first text that may not be sent, shown at its field.
  plainCheck(changed) {
    for (const [key, value] of Object.entries(changed)) {
      if (typeof value !== 'string') continue;
      const problem = textProblem(describedKey(key), value);
      if (problem) {
        this.form.showError(key, problem);
        this.status(`Not saved: ${this.form.label(key)}: ${problem}`, 'error');
        return false;
      }
    }
    return true;
  }

  async save() {
    if (this.running) return;
    // The Save button, or the field where Enter was pressed.
    const opener = document.activeElement;
    this.form.clearErrors();
    this.report(null);
    if (Object.keys(this.form.changes()).length === 0 || !this.plainCheck(this.form.changes())) return;
    this.running = true;
    this.setBusy(true);
    this.status('Asking the appliance what this change does…', 'progress');
    try {
      // Every "before" is what the appliance has now, also when someone
      // else saved since the page showed the settings.
      const newer = this.newerSettings ? await this.newerSettings() : [];
      const changed = this.form.changes();
      if (Object.keys(changed).length === 0) {
        this.status(kNothingLeft, 'info');
        return;
      }
      await this.previewAndSet(this.form.request(Object.keys(changed)), changed, newer);
    } catch (error) {
      if (error instanceof api.SessionExpired) return;
      this.dialog.close();
      this.status(messages.hostRefusal(error), 'error');
    } finally {
      this.running = false;
      this.setBusy(false);
      // A refused field takes the focus once it can; otherwise it goes back
      // to where the save started.
      if (!this.form.revealFirstError()) returnFocus(opener, this.outcome);
    }
  }

  async previewAndSet(params, changed, newer = []) {
    const preview = await api.previewSet(params);
    if (!preview.reply.success) {
      await this.explainRefusal(preview.reply.error.code, changed, preview.log);
      return;
    }
    const clientsNow = preview.clients === 'disconnected' ? await clientsOrUnknown() : null;
    this.status('Waiting for your confirmation…', 'progress');
    const outside = this.outsideChange ? await this.outsideChange() : null;
    const content = [...(outside ? [outsideNote(outside)] : []),
      ...(newer.length > 0 ? [newerNote(newer.map(({ key }) => this.form.label(key)))] : []),
      ...previewContent(preview, changed, this.form.baseline, clientsNow)];
    if (!(await this.dialog.ask('Save these changes?', content, 'Save', { cautious: disrupts(preview) }))) {
      this.status('Nothing was saved.', '');
      return;
    }
    this.dialog.working('Saving… a restart of the file service can take a few seconds.');
    this.status('Saving…', 'progress');
    const reply = await api.call('set', params);
    this.dialog.close();
    this.saved();
    if (reply.success) {
      const impact = preview.clients === 'disconnected'
        ? 'The file service was restarted.' : 'Connected clients stayed connected.';
      if (await this.reload()) this.status(`Saved. ${impact}`, 'success');
      else this.status(`Saved. ${impact} The settings could not be read back: reload the page.`, 'error');
    } else if (reply.error.code === messages.kCodeNotApplied) {
      await this.explainFailure(reply, changed);
    } else {
      await this.explainRefusal(reply.error.code, changed, await api.linesOfReply(reply));
    }
  }

  // Settings written before the failure stay written: the page shows what
  // is there now, says in plain words what was saved and what failed, and
  // keeps what was typed for the rest, ready for another Save.
  async explainFailure(reply, changed) {
    const lines = await api.linesOfReply(reply);
    const read = await this.reload(changed);
    const keys = Object.keys(changed);
    const saved = read ? keys.filter((key) => sameValue(this.form.baseline[key], changed[key])) : [];
    const words = plainWords(lines, keys.map((key) => this.form.label(key)),
      saved.map((key) => this.form.label(key)));
    this.report(reportContent(words, lines));
    const after = saved.length < keys.length ? messages.kTypedKept
      : 'The page shows the settings the appliance now has.';
    this.status(`${messages.kNotApplied} ${words} ${after}`, 'error');
  }

  // Does the appliance refuse this one change on its own? A preview changes
  // nothing, so asking key by key is safe.
  // The reasons the appliance gives when it refuses `key` on its own, or
  // null when it accepts it alone.
  async refusedAlone(key, code) {
    const alone = await api.previewSet(this.form.request([key]));
    if (alone.reply.success || alone.reply.error.code !== code) return null;
    return reasonsOf(alone.log);
  }

  // {key: reasons} of the keys refused; `lines` are those of the whole call.
  async refusedKeys(changed, code, lines) {
    const keys = Object.keys(changed);
    if (keys.length === 1) return { [keys[0]]: reasonsOf(lines) };
    const refused = {};
    for (const key of keys) {
      const reasons = await this.refusedAlone(key, code);
      if (reasons) refused[key] = reasons;
    }
    if (Object.keys(refused).length > 0) return refused;
    // Refused only together: the server says which fields a line is about
    // (the range is empty only for both ends together).
    for (const entry of lines || []) {
      for (const key of (entry.meaning && entry.meaning.keys) || []) {
        if (key in changed) refused[key] = reasonsOf([entry]);
      }
    }
    return refused;
  }

  async explainRefusal(code, changed, lines) {
    this.dialog.close();
    if (code === messages.kCodeInvalid) {
      const refused = await this.refusedKeys(changed, code, lines);
      const keys = Object.keys(refused);
      for (const key of keys) {
        const why = refused[key].length ? ` ${refused[key].join(' ')}` : '';
        this.form.showError(key, `${messages.refusedField(this.form.label(key))}${why}`);
      }
      this.status(keys.length ? `Not saved. ${messages.refusedField(this.form.label(keys[0]))}`
        : `Not saved. ${messages.kRefusedUnknownField}`, 'error');
      return;
    }
    // Only the appliance's own words lock the workgroup: a bare failure
    // says nothing of why.
    if ('workgroup' in changed && lockedKeysOf(lines).includes('workgroup')) {
      this.form.lock('workgroup', messages.kWorkgroupLocked);
      this.status('Not saved: the appliance cannot change its workgroup while it is joined to a domain. Your other changes are still on the page.', 'error');
      return;
    }
    const words = plainWords(lines, [], []);
    this.report(reportContent(words, lines));
    this.status(`Not saved. ${messages.kNotApplied} ${words} ${messages.kTypedKept}`, 'error');
  }
}
