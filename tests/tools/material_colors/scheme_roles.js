// Prints every colour role of the tonal-spot schemes (light and dark, standard
// contrast) of a seed given as hexadecimal RGB: {"light": {"primary": "#rrggbb", ...}, "dark": {...}}.
import {Hct, MaterialDynamicColors, SchemeTonalSpot, hexFromArgb} from '@material/material-color-utilities';

const seed = 0xFF000000 | parseInt(process.argv[2], 16);
const roles = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer', 'inversePrimary',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
  'background', 'onBackground', 'surface', 'surfaceDim', 'surfaceBright',
  'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer', 'surfaceContainerHigh',
  'surfaceContainerHighest', 'onSurface', 'surfaceVariant', 'onSurfaceVariant',
  'inverseSurface', 'inverseOnSurface', 'outline', 'outlineVariant', 'shadow', 'scrim', 'surfaceTint',
];
const out = {};
for (const [name, dark] of [['light', false], ['dark', true]]) {
  const scheme = new SchemeTonalSpot(Hct.fromInt(seed >>> 0), dark, 0);
  out[name] = Object.fromEntries(roles.map((role) => [role, hexFromArgb(MaterialDynamicColors[role].getArgb(scheme))]));
}
console.log(JSON.stringify(out));
