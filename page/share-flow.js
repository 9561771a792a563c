// Adding, changing and removing a share, each as the settings are saved:
// the server's preview of that very call, a confirmation of what it does
// (what changes, who is disconnected, Samba's check, the changed lines),
// then the call and a fresh list. A refusal shows at its field.

import * as api from './api.js';
import { element, paragraph } from './dom.js';
import { disrupts, impactContent } from './preview-view.js';
import * as messages from './messages.js';
import { clientsOrUnknown } from './clients-now.js';
import { plainWords, reportContent } from './call-reasons.js';
import { fieldOf, namesText, refusals, removalImpact, requestChanges, sameShareName, shareRequest }
  from './share-fields.js';
import { textProblem } from './text-checks.js';

function shownValue(field, value) {
  if (value === undefined) return '(not set)';
  if (field.kind === 'switch') return value ? 'on' : 'off';
  if (field.kind === 'names') return value.length ? namesText(value) : '(none)';
  return value === '' ? '(empty)' : `"${value}"`;
}

function changeList(fields, changes, isNew) {
  return element('ul', { className: 'change-list' }, ...changes.map(({ key, before, after }) => {
    const field = fieldOf(fields, key);
    return isNew
      ? element('li', {}, element('strong', {}, field.label), ': ', shownValue(field, after))
      : element('li', {}, element('strong', {}, field.label), ': ',
        shownValue(field, before), ' → ', shownValue(field, after));
  }));
}

function removalLine(impact) {
  return element('p', { className: `impact ${impact.someone ? 'impact-disconnect' : 'impact-nobody'}` }, impact.text);
}

export class ShareFlow {
  // `editor`: the ShareEditor; `status(text, tone)`: the view's message;
  // `report(content)`: why a call failed (null hides it); `reload()`: the
  // list read anew; `setBusy(busy)`.
  // `listed()`: the shares the list shows.
  constructor({ editor, dialog, status, report, reload, setBusy, listed }) {
    this.listed = listed;
    this.editor = editor;
    this.dialog = dialog;
    this.status = status;
    this.report = report;
    this.reload = reload;
    this.setBusy = setBusy;
    this.running = false;
  }

  // `say`: where a refusal of the server is told.
  async run(work, say = this.status) {
    if (this.running) return;
    this.running = true;
    this.setBusy(true);
    this.report(null);
    try {
      await work();
    } catch (error) {
      this.dialog.close();
      if (!(error instanceof api.SessionExpired)) say(messages.hostRefusal(error), 'error');
    } finally {
      this.running = false;
      this.setBusy(false);
    }
  }

  // The editor's values, for `before` (the list's share) or a new share.
  save(before) {
    return this.run(async () => {
      this.editor.clearErrors();
      const fields = this.editor.list;
      const params = shareRequest(fields, before, this.editor.values());
      const changes = requestChanges(before, params);
      if (before && changes.length === 0) {
        this.editor.status('Nothing to save: the share is as the page shows it.', 'info');
        return;
      }
      if (!this.plainCheck(fields, params) || (!before && this.nameTaken(params.name))) return;
      this.editor.status('Asking the appliance what this change does…', 'progress');
      const preview = await api.sharePreview('set', params);
      if (!preview.reply.success) {
        this.refused(preview.reply.error.code, preview.log);
        return;
      }
      const clientsNow = preview.clients === 'disconnected' ? await clientsOrUnknown() : null;
      this.editor.status('Waiting for your confirmation…', 'progress');
      const content = [element('h3', {}, before ? 'You change' : 'The new share'),
        changeList(fields, changes, !before), ...impactContent(preview, clientsNow)];
      const title = before ? `Change the share ${before.name}?` : `Add the share ${params.name}?`;
      if (!(await this.dialog.ask(title, content, before ? 'Save' : 'Add', { cautious: disrupts(preview) }))) {
        this.editor.status('Nothing was saved.', '');
        return;
      }
      this.dialog.working('Saving the share…');
      const reply = await api.shareCall('set', params);
      this.dialog.close();
      if (!reply.success) {
        await this.reload();
        this.refused(reply.error.code, await api.linesOfReply(reply));
        return;
      }
      this.editor.close();
      await this.reload();
      this.status(before ? `The share ${before.name} was changed.` : `The share ${params.name} was added.`, 'success');
    }, (text, tone) => this.editor.status(text, tone));
  }

  // A set of a name the list holds changes that share: Add never does.
  nameTaken(name) {
    const taken = this.listed().find((share) => sameShareName(share.name, name));
    if (!taken) return false;
    this.editor.showError('name', `A share named ${taken.name} exists already (names compare without case): edit that one instead.`);
    this.editor.status(`Not saved: ${taken.name} exists already.`, 'error');
    this.editor.revealFirstError();
    return true;
  }

  remove(share) {
    return this.run(async () => {
      this.status(`Asking the appliance what removing ${share.name} does…`, 'progress');
      const params = { name: share.name };
      const preview = await api.sharePreview('remove', params);
      if (!preview.reply.success) {
        this.failed(preview.log, `${share.name} cannot be removed.`);
        return;
      }
      const impact = removalImpact(await clientsOrUnknown(), share.name);
      this.status('Waiting for your confirmation…', 'progress');
      const content = [
        paragraph(`The share ${share.name} goes from the configuration; the folder ${share.path} and its files stay on the appliance.`),
        ...impactContent(preview, null, removalLine(impact)),
      ];
      const cautious = impact.someone || disrupts(preview);
      if (!(await this.dialog.ask(`Remove the share ${share.name}?`, content, 'Remove', { cautious }))) {
        this.status('Nothing was removed.', '');
        return;
      }
      this.dialog.working('Removing the share…');
      const reply = await api.shareCall('remove', params);
      this.dialog.close();
      if (!reply.success) {
        await this.reload();
        this.failed(await api.linesOfReply(reply), `${share.name} was not removed.`);
        return;
      }
      if (this.editor.share && this.editor.share.name === share.name) this.editor.close();
      await this.reload();
      this.status(`The share ${share.name} was removed.`, 'success');
    });
  }

  // The first text that may not be sent, as far as the description states
  // its limits, shown at its field; the rest is the appliance's to refuse.
  plainCheck(fields, params) {
    for (const [key, value] of Object.entries(params)) {
      const field = fieldOf(fields, key);
      const problem = field && field.kind === 'text' ? textProblem(field.described, value) : '';
      if (problem) {
        this.editor.showError(key, problem);
        this.editor.status(`Not saved: ${field.label}: ${problem}`, 'error');
        this.editor.revealFirstError();
        return false;
      }
    }
    return true;
  }

  // A set the appliance refused: each reason at the field it names, the
  // others in the editor's message.
  refused(code, lines) {
    if (code !== messages.kCodeInvalid) {
      this.failed(lines, 'The share was not saved.', (text, tone) => this.editor.status(text, tone));
      return;
    }
    const found = refusals(this.editor.list, lines);
    for (const { key, reason } of found) {
      if (key) this.editor.showError(key, `Refused: ${reason}.`);
    }
    const named = found.find(({ key }) => key);
    const loose = found.filter(({ key }) => !key).map(({ text }) => text);
    this.editor.status(named ? `Not saved: ${this.editor.label(named.key)}: ${named.reason}.`
      : `Not saved. ${loose.join(' ') || messages.kRefusedUnknownField}`, 'error');
    this.editor.revealFirstError();
  }

  // What failed and the system's reason, in plain words, from what the
  // server says the lines mean.
  failed(lines, what, status = this.status) {
    const words = plainWords(lines, [], []);
    this.report(reportContent(words, lines));
    status(`${what} ${messages.kNotApplied} ${words}`, 'error');
  }
}
