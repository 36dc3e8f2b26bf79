-- Administrators' procedures check is_app_admin() themselves; an
-- administrator who activated a second factor counts only in a session
-- that passed it.
begin;
select no_plan();

select is(tests.as_user(who, 'select public.is_app_admin()'), admin, format('is_app_admin for %s', who))
from (values ('admin', 'true'), ('admin_mfa', 'false'), ('admin_mfa@aal2', 'true'), ('owner_a', 'false'),
             ('seller_a', 'false'), ('outsider', 'false')) as cases (who, admin);

-- Each administrators' procedure, by someone else and by an administrator.
create temporary table admin_calls (sql text, by_admin text);
insert into admin_calls values
  ('select count(*) from public.possible_catalogue_duplicates()', '0'),
  (format('select count(*) from public.submission_matches(%L)', gen_random_uuid()), '0'),
  (format('select public.review_business_submission(%L, $$approve$$, null, null)', gen_random_uuid()), 'ERROR 22023'),
  (format('select public.review_catalogue_pair(%s, %s, $$separate$$, null)', tests.b('athens_cafe'), tests.b('athens_bakery')), ''),
  (format('select public.erase_business(%s, $$αίτημα$$)', tests.b('athens_bakery')), ''),
  (format('select public.unmark_do_not_call(%L)', gen_random_uuid()), 'ERROR 22023'),
  ('select public.import_csv_businesses($$[]$$) ->> $$inserted$$', '0'),
  ('select count(*) from public.do_not_call', '0'),
  ('select count(*) from public.business_reports', '2');
select is(tests.as_user(who, c.sql), case when who in ('admin', 'admin_mfa@aal2') then c.by_admin
                                          when c.sql like '%from public.do_not_call' then '0'
                                          when c.sql like '%from public.business_reports' then
                                            case when who in ('seller_a', 'owner_a') then '1' else '0' end
                                          else 'ERROR 42501' end,
          format('%s: %s', who, left(c.sql, 60)))
from admin_calls c, unnest(array['seller_a', 'owner_a', 'outsider', 'admin_mfa', 'admin', 'admin_mfa@aal2']) who;

-- The team owner closes the team's reports, nobody else's.
select is(tests.as_user(who, format('select public.resolve_business_report(id) from public.business_reports where team_id = %s', tests.t(team))),
          result, format('%s closes a report of team %s', who, team))
from (values ('owner_a', 'a', ''), ('seller_a', 'a', 'ERROR 42501'), ('admin', 'a', '')) as cases (who, team, result);
select is(tests.as_user('owner_a', format('select public.resolve_business_report(id) from public.business_reports where team_id = %s', tests.t('b'))),
          'null', 'team b''s report is not even visible to owner_a');

-- The second factor: activation needs a verified session.
select is(tests.as_user(who, 'select public.activate_admin_mfa()'), result, format('activate_admin_mfa by %s', who))
from (values ('admin', 'ERROR 42501'), ('admin@aal2', ''), ('seller_a@aal2', 'ERROR 42501')) as cases (who, result);
select is(tests.as_user(who, 'select public.mfa_policy()::text'), policy, format('mfa_policy of %s', who))
from (values ('admin', '{"admin": true, "required": true, "rollout_pending": true}'),
             ('admin_mfa', '{"admin": true, "required": true, "rollout_pending": false}'),
             ('seller_a', '{"admin": false, "required": false, "rollout_pending": false}')) as cases (who, policy);

-- A do-not-call mark hides the business from every team; only an
-- administrator takes it off the list again.
select is(tests.as_user('seller_a', format('select public.mark_do_not_call(%s, $$ζήτησε$$)', tests.b('athens_bakery')), true),
          '', 'a member marks do-not-call');
select is(tests.as_user(who, format('select count(*) from public.business_pins(37.9, 23.6, 38.1, 23.8) where id = %s', tests.b('athens_bakery'))),
          '0', format('hidden from %s', who))
from unnest(array['seller_a', 'seller_b', 'outsider']) who;
select is(tests.as_user(who, 'select public.unmark_do_not_call(id) from public.do_not_call'), result,
          format('%s takes it off the list', who))
from (values ('seller_a', 'null'), ('admin', '')) as cases (who, result);

select * from finish();
rollback;
