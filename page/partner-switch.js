// A key that the appliance applies only while its partner switch is on
// (the patterns of blocked names while "Hide and block files" is on) cannot
// be edited while that switch is off: typing there would change nothing.

import { togetherPairs } from './description.js';

// [{input, by}]: each text or choice that waits on a switch of the form.
export function partnerSwitches(inputOf) {
  return togetherPairs()
    .filter((pair) => pair.alone === 'applied_while_partner_on')
    .map((pair) => ({ input: inputOf(pair.key), by: inputOf(pair.with) }))
    .filter(({ input, by }) => input && by && by.type === 'checkbox');
}

export function followSwitch({ input, by }) {
  input.disabled = !by.checked;
}
