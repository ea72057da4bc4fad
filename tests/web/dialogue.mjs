// The program's own lines, as the page's tests, the differential test's model of
// the program and the page's benchmark expect them (the lines the page writes
// itself are src/web/texts.mjs's).
import { INVALID_ALLOWED } from './limits.mjs';

export const ASK = 'how many viruses do you want? (answer using digits)';
export const TOO_MANY = "But I don't have that many viruses :-(";
export const REFUSAL = `only ${INVALID_ALLOWED} invalid inputs are allowed`;
// The invalid answer that the refusal follows: one more than the budget forgives.
export const REFUSED_AT = INVALID_ALLOWED + 1;
export const BYE = 'Have a nice day!';
export const INSTALLING = 'installing first virus...';
export const COMPLETE = 'installation complete';
export const SUCCESS = 'Success!';
export const preparing = (n) => `preparing to install ${n} virus(es)...`;
export const confirm = (n) => `Are you sure you want to install ${n} virus(es)? (yes or no)`;
